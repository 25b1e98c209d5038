// Curves of the chart panel: gaps, points a logarithmic axis cannot show, cursors, legend and
// curve clicks, value marks and wrapped foot lines.
#include <QFontMetrics>
#include <QLabel>
#include <cmath>
#include <initializer_list>

#include "ui/chart/tests/chartpanel_fixture.h"
#include "ui/chart/tests/ticklabels.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/base/formatsettings.h"
#include "ui/chart/chartpanel_parts.h"
#include "ui/common/qttranslation.h"

namespace {

// Registered on the bus for the life of a test.
class BusListener {
  public:
    BusListener() { RegisterWindow(&queue_, true); }
    ~BusListener() { RegisterWindow(&queue_, false); }
    std::vector<BusMessage> take() { return queue_.take(); }

  private:
    QueueReceiver queue_;
};

std::vector<double> keysOf(const QCPGraph& graph) {
    std::vector<double> keys;
    for (const QCPGraphData& data : *graph.data())
        keys.push_back(data.key);
    return keys;
}

}  // namespace

TEST_F(ChartPanelTest, GapPointBreaksTheLineAndTheRestIsDrawnInTheCurveColour) {
    panel->ApplyColorScheme(1);
    panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, 10.0);
    panel->SetSeriesVisible(1, true);
    const TColor colour = RGBColor(255, 0, 0);
    panel->SetSeriesColor(1, colour);
    for (const double x : {10.0, 100.0, 1000.0, 10000.0, 100000.0}) {
        if (x == 1000.0)
            panel->AddGapPoint(1, x, 47.0);
        else
            panel->AddPoint(1, x, 47.0);
    }
    const QImage image = RenderChartImage(panel->Renderer(), plot().size());
    ASSERT_EQ(image.size(), plot().size());
    auto lineAt = [&](double x) {
        const QPoint at = pixelOf(x, 47.0);
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixel(at.x(), at.y() + dy) == ToQColor(colour).rgb())
                return true;
        return false;
    };
    EXPECT_TRUE(lineAt(31.0));
    EXPECT_FALSE(lineAt(450.0));
    EXPECT_FALSE(lineAt(3500.0));
    EXPECT_TRUE(lineAt(31000.0));
    const QPoint inGap = pixelOf(450.0, 47.0);
    EXPECT_EQ(image.pixel(inGap), ToQColor(ColorSchemes[1].Background).rgb());
}

// A difference curve on a logarithmic axis: where it is not positive the line breaks, as at a
// missing value, instead of joining the points on either side.
TEST_F(ChartPanelTest, ValuesALogAxisCannotShowBreakTheLine) {
    panel->ApplyColorScheme(1);
    panel->SetupLeftAxis("Difference [dB]", true, 1.0, 100.0, 1.0);
    panel->SetSeriesVisible(1, true);
    const TColor colour = RGBColor(255, 0, 0);
    panel->SetSeriesColor(1, colour);
    const std::pair<double, double> points[] = {{10, 10}, {100, 10}, {1000, -3}, {3000, 0}, {10000, 10}, {1e5, 10}};
    for (const auto& [x, y] : points)
        panel->AddPoint(1, x, y);
    const QImage image = RenderChartImage(panel->Renderer(), plot().size());
    auto lineAt = [&](double x) {
        const QPoint at = pixelOf(x, 10.0);
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixel(at.x(), at.y() + dy) == ToQColor(colour).rgb())
                return true;
        return false;
    };
    EXPECT_TRUE(lineAt(31.0));
    EXPECT_FALSE(lineAt(1000.0));
    EXPECT_FALSE(lineAt(3000.0));
    EXPECT_FALSE(lineAt(5000.0)) << "joined across the gap";
    EXPECT_TRUE(lineAt(31000.0));
}

TEST_F(ChartPanelTest, ACurveIsDrawnOverItsCompanion) {
    panel->ApplyColorScheme(1);
    panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, 10.0);
    panel->SetCurveSeriesVisible(1, true);
    panel->SetCompanionSeriesVisible(1, true);
    const TColor colour = RGBColor(255, 0, 0);
    panel->SetSeriesColor(1, colour);
    for (const double x : {10.0, 100.0, 1000.0}) {
        panel->AddCompanionPoint(1, x, 47.0);
        panel->AddPoint(1, x, 47.0);
    }
    const QImage image = RenderChartImage(panel->Renderer(), plot().size());
    const QPoint at = pixelOf(31.0, 47.0);
    bool curveOnTop = false;
    for (int dy = -1; dy <= 1; ++dy)
        curveOnTop = curveOnTop || image.pixel(at.x(), at.y() + dy) == ToQColor(colour).rgb();
    EXPECT_TRUE(curveOnTop);
}

std::vector<double> gapKeysOf(const QCPGraph& graph) {
    std::vector<double> keys;
    for (const QCPGraphData& data : *graph.data())
        if (std::isnan(data.value))
            keys.push_back(data.key);
    return keys;
}

struct TLogFilterCase {
    const char* Name;
    bool LeftLog, BottomLog;
    std::vector<std::pair<double, double>> Points;
    std::vector<double> DrawnKeys;
    std::vector<double> GapKeys;  // values the axis cannot place: the line breaks there
};

void PrintTo(const TLogFilterCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChartLogFilterTest : public ChartPanelTest, public testing::WithParamInterface<TLogFilterCase> {};

TEST_P(ChartLogFilterTest, BreaksOrLeavesOutWhatTheAxisCannotShowAndKeepsIt) {
    const TLogFilterCase& filter = GetParam();
    panel->SetupLeftAxis("Impedance [Ohm]", filter.LeftLog, 1.0, 1000.0, 1.0);
    panel->SetupBottomAxis("Frequency [Hz]", filter.BottomLog, 10.0, 1e6);
    panel->SetSeriesVisible(1, true);
    for (const auto& [x, y] : filter.Points)
        panel->AddPoint(1, x, y);
    QCPGraph& graph = *plot().graph(0);
    EXPECT_EQ(keysOf(graph), filter.DrawnKeys);
    EXPECT_EQ(gapKeysOf(graph), filter.GapKeys);
    // Back on linear axes every point is drawn again.
    panel->SetLeftAxisLog(false);
    panel->SetBottomAxisLog(false);
    EXPECT_EQ(graph.data()->size(), static_cast<int>(filter.Points.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Points, ChartLogFilterTest,
    testing::Values(
        TLogFilterCase{"LeftLog", true, true, {{10, 5}, {20, 0}, {30, -4}, {40, 8}, {50, 9}}, {10, 20, 30, 40, 50},
                       {20, 30}},
        TLogFilterCase{"BottomLog", false, true, {{-1, 5}, {0, 5}, {10, -4}, {40, 8}}, {10, 40}, {}},
        TLogFilterCase{"Linear", false, false, {{-1, 5}, {0, 0}, {10, -4}}, {-1, 0, 10}, {}}),
    [](const testing::TestParamInfo<TLogFilterCase>& info) { return std::string(info.param.Name); });

TEST(ChartCursorRule, NearestPointWithTiesToTheRight) {
    struct {
        std::vector<double> Pixels;
        double Middle;
        int Expected;
    } const cases[] = {
        {{}, 400, -1},                  // nowhere to go
        {{410, 500}, 400, 0},           // everything right of the middle
        {{100, 200, 400}, 400, 2},      // the last point at the middle
        {{100, 390, 420}, 400, 1},      // nearer on the left
        {{100, 385, 410}, 400, 2},      // nearer on the right
        {{100, 390, 410, 800}, 400, 2}  // a tie: the right-hand point
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestPointIndex(c.Pixels, c.Middle), c.Expected) << c.Pixels.size() << " points";
}

TEST_F(ChartPanelTest, CursorStepsStopAtTheEndsAndTheCrossFollowsThePoint) {
    panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, 10.0);
    panel->SetSeriesVisible(1, true);
    for (const double x : {20.0, 50.0, 100.0})
        panel->AddPoint(1, x, x / 2.0);
    // All three lie left of the chart's middle: the cursor takes the last one.
    panel->PlaceCursor(1, 1);
    const QLabel& cross = child<QLabel>("imgCross1");
    ASSERT_FALSE(cross.isHidden());
    EXPECT_DOUBLE_EQ(panel->GetCursorX(1), 100.0);
    EXPECT_DOUBLE_EQ(panel->GetCursorY(1), 50.0);
    EXPECT_TRUE(panel->IsCursorOnLeftAxis(1));

    const struct {
        int Direction;
        double X;
    } steps[] = {{0, 100.0}, {1, 50.0}, {1, 20.0}, {1, 20.0}, {0, 50.0}};
    for (const auto& step : steps) {
        panel->StepCursor(1, step.Direction);
        EXPECT_DOUBLE_EQ(panel->GetCursorX(1), step.X);
        const QPoint centre = pixelOf(step.X, step.X / 2.0);
        EXPECT_EQ(cross.geometry().topLeft(), centre - QPoint(10, 10));
    }
    // A zoom redraws the chart; the cross moves with its point.
    panel->SetBottomAxisRange(10.0, 1000.0);
    EXPECT_EQ(cross.geometry().topLeft(), pixelOf(50.0, 25.0) - QPoint(10, 10));

    panel->Initialize(false, false, false, true, false, false, false, false);
    EXPECT_TRUE(cross.isHidden());
    EXPECT_TRUE(std::isnan(panel->GetCursorX(2)));
}

TEST(ChartLogTicker, LabelsEveryViewWithAFewTicks) {
    TChartLogTicker ticker(QStringLiteral("#,##0"));
    const struct { double Lower, Upper; } views[] = {{10, 1e7}, {200, 900}, {1000, 1010}, {1e6, 1e6 + 4e-10}};
    for (const auto& view : views) {
        QVector<double> ticks;
        ticker.generate(QCPRange(view.Lower, view.Upper), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr,
                        nullptr);
        EXPECT_FALSE(ticks.isEmpty()) << view.Lower << ".." << view.Upper;
        EXPECT_LE(ticks.size(), 100) << view.Lower << ".." << view.Upper;
    }
}

// Both axes of a chart drawn at a few sizes over a few views.
class ChartAxisLabels : public ChartPanelTest {
  protected:
    struct TView {
        double Lower, Upper;
    };
    // At each size and view, no two labels of either axis overlap.
    void expectLabelsApart(std::initializer_list<QSize> sizes, std::initializer_list<TView> views) {
        for (const QSize& size : sizes) {
            panel->resize(size);
            QApplication::processEvents();
            for (const TView& view : views) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " " << view.Lower
                                                << ".." << view.Upper);
                for (QCPAxis* axis : {plot().xAxis, plot().yAxis})
                    axis->setRange(view.Lower, view.Upper);
                // Drawn as the images are, in one pass at the panel's size.
                RenderChartImage(panel->Renderer(), plot().size());
                EXPECT_EQ(OverlappingTickLabels(*plot().xAxis), "") << "bottom axis";
                EXPECT_EQ(OverlappingTickLabels(*plot().yAxis), "") << "left axis";
            }
        }
    }
    // The left axis's labels over the view where the chart has room: 800 x 500.
    QVector<QString> roomyLeftLabels(TView view) {
        panel->resize(800, 500);
        QApplication::processEvents();
        plot().yAxis->setRange(view.Lower, view.Upper);
        plot().replot();
        return plot().yAxis->tickVectorLabels();
    }
};

// Labels of a logarithmic axis never overlap, whatever the view and the size the chart is drawn
// at (the window's, the report image's and smaller); a one-decade view is labelled at 1, 2 and 5.
TEST_F(ChartAxisLabels, LogAxisLabelsNeverOverlap) {
    panel->SetupLeftAxis("Ratio", true, 100.0, 1000.0, 1.0);
    expectLabelsApart({{800, 500}, {600, 350}, {400, 160}, {250, 110}},
                      {{100, 1000}, {10, 1e7}, {1, 1e5}, {20, 2e6}, {200, 900}, {1000, 1010}, {0.001, 1e9},
                       {99, 1001}});
    EXPECT_EQ(roomyLeftLabels({100.0, 1000.0}), (QVector<QString>{"100", "200", "500", "1,000"}));
}

// Labels of a linear axis keep apart too: a chart only a few label heights high (a history
// frame's phase chart) gets a coarser step, never labels drawn over each other; where there is
// room the step stays the usual one.
TEST_F(ChartAxisLabels, LinearAxisLabelsNeverOverlap) {
    panel->SetupLeftAxis("Phase", false, -180.0, 180.0, 0.0);
    panel->SetupBottomAxis("Frequency", false, 20.0, 2e6);
    expectLabelsApart({{800, 500}, {600, 350}, {500, 120}, {300, 90}, {250, 70}},
                      {{-180, 180}, {-20, 0}, {0, 1}, {-0.05, 1.05}, {20, 2e6}, {999990, 1000010}});
    EXPECT_EQ(roomyLeftLabels({-180.0, 180.0}),
              (QVector<QString>{"-150", "-100", "-50", "0", "50", "100", "150"}));
}

TEST(ChartLegendCells, MapPointsToEntriesRowByRow) {
    const QRect legend(100, 10, 200, 40);  // two rows of three 66-pixel cells
    const struct {
        QPoint Point;
        int Entry;
    } cases[] = {{{100, 10}, 1}, {{166, 29}, 2}, {{299, 29}, 3}, {{100, 30}, 4},
                 {{299, 49}, 6}, {{99, 20}, 0},  {{300, 20}, 0}, {{150, 50}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LegendEntryAt(legend, 3, 2, c.Point), c.Entry) << c.Point.x() << "," << c.Point.y();
    EXPECT_EQ(LegendEntryAt(legend, 0, 0, {150, 20}), 0);
}

// A value mark's label stays inside the axes, whichever edge its point lies at.
TEST(ChartValueMarks, LabelsStayInsideThePlotArea) {
    const QRect plot(50, 20, 400, 300);
    const QSize label(60, 16);
    const struct {
        QPoint At;
        QPoint TopLeft;
    } cases[] = {
        {{250, 200}, {220, 176}},  // centred above its point
        {{52, 200}, {51, 176}},    // at the left axis: moved right
        {{449, 200}, {389, 176}},  // at the right edge: moved left
        {{250, 25}, {220, 33}},    // near the top: below its point
        {{250, 318}, {220, 294}},  // at the bottom axis: above
        {{51, 21}, {51, 29}},      // in the top left corner
    };
    for (const auto& c : cases) {
        const QRect box = MarkLabelBox(label, c.At, plot);
        EXPECT_EQ(box.topLeft(), c.TopLeft) << c.At.x() << "," << c.At.y();
        EXPECT_EQ(box.size(), label);
        EXPECT_TRUE(plot.contains(box)) << c.At.x() << "," << c.At.y();
    }
}

TEST_F(ChartPanelTest, LegendClickReportsTheCurveOfTheEntry) {
    BusListener bus;
    panel->resize(220, 400);
    QApplication::processEvents();
    for (const int curve : {2, 5, 7})
        panel->SetSeriesVisible(curve, true);
    QCPLegend& legend = *plot().legend;
    ASSERT_EQ(legend.columnCount(), 2) << "the narrow chart wraps the legend";
    ASSERT_EQ(legend.rowCount(), 2);
    const QRect box = legend.outerRect();
    const QPoint secondCell(box.left() + box.width() * 3 / 4, box.top() + box.height() / 4);
    const QPoint fourthCell(box.left() + box.width() * 3 / 4, box.top() + box.height() * 3 / 4);

    click(secondCell);
    EXPECT_EQ(bus.take(), (std::vector<BusMessage>{{WM_CHART_COLOR, kLegendClicked, 5}}));
    click(fourthCell);
    EXPECT_TRUE(bus.take().empty());
}

TEST_F(ChartPanelTest, LegendCellsAreDividedInTheFrameColour) {
    panel->resize(220, 400);
    QApplication::processEvents();
    for (const int curve : {2, 5, 7})
        panel->SetSeriesVisible(curve, true);
    panel->ApplyColorScheme(1);
    plot().replot();
    const QCPLegend& legend = *plot().legend;
    ASSERT_EQ(legend.columnCount(), 2);
    ASSERT_EQ(legend.rowCount(), 2);
    const QImage image = plot().toPixmap().toImage();
    const QColor frame = ToQColor(ColorSchemes[1].LegendFrame);
    const QRect first = legend.element(0, 0)->outerRect();
    const QRect second = legend.element(0, 1)->outerRect();
    const QRect below = legend.element(1, 0)->outerRect();
    const int x = (first.right() + second.left() + 1) / 2;
    const int y = (first.bottom() + below.top() + 1) / 2;
    EXPECT_EQ(image.pixelColor(x, first.center().y()), frame) << "between the columns";
    EXPECT_EQ(image.pixelColor(first.center().x(), y), frame) << "between the rows";
    EXPECT_NE(image.pixelColor(first.center().x() + 3, first.center().y() - 3), frame)
        << "not through the cells";
}

TEST_F(ChartPanelTest, CurveClickAsksForAColourOnlyWithoutMarks) {
    panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, 10.0);
    panel->SetSeriesVisible(1, true);
    for (const double x : {10.0, 1e6})
        panel->AddPoint(1, x, 40.0);
    QApplication::processEvents();
    const QPoint onCurve = pixelOf(1000.0, 40.0);
    const struct {
        bool ColorClick, Marks;
        std::vector<BusMessage> Posted;
    } cases[] = {
        {true, false, {{WM_CHART_COLOR, kAskMeasurementColor, 0}}}, {false, false, {}}, {true, true, {}}};
    for (const auto& c : cases) {
        BusListener bus;
        panel->Initialize(c.ColorClick, false, false, true, false, false, false, false);
        panel->SetSeriesVisible(1, true);
        panel->ShowMarks(c.Marks);
        click(onCurve);
        EXPECT_EQ(bus.take(), c.Posted) << c.ColorClick << c.Marks;
    }
}

TEST(ChartValueFormat, DecimalsCycleFromThreeThroughSixBackToNone) {
    QString format = DefaultValueFormat;
    std::vector<qsizetype> decimals;
    for (int i = 0; i < 8; ++i) {
        format = CycledValueFormat(format);
        decimals.push_back(format.size() - format.indexOf(u'.') - 1);
    }
    EXPECT_EQ(decimals, (std::vector<qsizetype>{4, 5, 6, 0, 1, 2, 3, 4}));
}

TEST(ChartValueFormat, PatternsGroupThousandsAndDropTrailingZeros) {
    const struct {
        double Value;
        const char* Pattern;
        const char* Text;
    } cases[] = {
        {1234.5678, "#,##0.###", "1,234.568"}, {1e7, "#,##0", "10,000,000"}, {0.1, "#,##0.###", "0.1"},
        {-0.0001, "#,##0.###", "0"},           {-2.26, "#,##0.#", "-2.3"},   {12.0, "#,##0.", "12"},
        {999.9999, "#,##0.###", "1,000"},      {0.001, "0.###", "0.001"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatChartNumber(c.Value, c.Pattern).toStdString(), c.Text) << c.Value;
    EXPECT_TRUE(FormatChartNumber(std::nan(""), "#,##0").isEmpty());
}

// The chart shows numbers in the language the program runs in, whatever the files use.
TEST(ChartValueFormat, NumbersFollowTheLanguagesSeparators) {
    const TDisplayNumbers before = DisplayNumbers;
    UseLanguageNumbers("de");
    EXPECT_EQ(FormatChartNumber(10000.0, "#,##0").toStdString(), "10.000");
    EXPECT_EQ(FormatChartNumber(1234.5678, "#,##0.###").toStdString(), "1.234,568");
    EXPECT_EQ(FileFormatSettings().DecimalSeparator, ".");
    UseLanguageNumbers("");
    EXPECT_EQ(FormatChartNumber(1e6, "#,##0").toStdString(), "1,000,000");
    DisplayNumbers = before;
}

TEST_F(ChartPanelTest, FootLinesWrapAtTheChartWidthAndFollowEachOther) {
    panel->resize(360, 400);
    QApplication::processEvents();
    panel->ShowFoot(true);
    const QStringList items = {"2026-03-14 10:22:05", "Serial 77021", "Tap 9", "Oil temperature 24 C",
                               "HV A-N"};
    panel->AddFootLines("Measurement", items, true);
    panel->AddFootLines("Reference", {"2025-01-02"}, false);
    const QStringList lines = panel->FootLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.front().startsWith("Measurement : 2026-03-14 10:22:05 / "));
    EXPECT_EQ(lines.back(), "Reference : 2025-01-02");
    const QFontMetrics metrics(ChartFont());
    QString joined;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(metrics.horizontalAdvance(lines[i]), panel->width()) << lines[i].toStdString();
        if (i > 0) {
            EXPECT_TRUE(lines[i].startsWith(QString(8, u' '))) << lines[i].toStdString();
        }
        joined += lines[i].trimmed() + " ";
    }
    EXPECT_EQ(joined.simplified(), "Measurement : " + items.join(" / "));

}

// An item wider than the chart (long notes, a word without blanks) is broken over lines that all
// fit, at blanks where it has them; no character is lost and the items keep their order.
TEST_F(ChartPanelTest, FootItemsWiderThanTheChartAreBrokenNeverCut) {
    panel->resize(360, 400);
    QApplication::processEvents();
    panel->ShowFoot(true);
    const QString notes = "Notes: " + QString("winding tapped at position nine, oil sampled ").repeated(4);
    const struct {
        QString Label;
        QStringList Items;
    } cases[] = {{"Label", {QString(200, u'x'), "next"}},
                 {"", {notes}},
                 {"Measurement", {"2026-03-14", notes, "Tap 9"}},
                 {"", {"Src: H1", QString(90, u'y') + " " + QString(90, u'z')}}};
    const QFontMetrics metrics(ChartFont());
    for (const auto& c : cases) {
        panel->AddFootLines(c.Label, c.Items, true);
        const QStringList lines = panel->FootLines();
        EXPECT_GT(lines.size(), 1) << c.Items.join("|").toStdString();
        QString joined;
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), panel->width()) << line.toStdString();
            joined += line;
        }
        const QString expected = (c.Label.isEmpty() ? QString() : c.Label + " : ") + c.Items.join(" / ");
        EXPECT_EQ(QString(joined).remove(u' '), QString(expected).remove(u' ')) << expected.toStdString();
    }
    // Broken at a blank: no word of the notes is split.
    panel->AddFootLines("", {notes}, true);
    for (const QString& line : panel->FootLines())
        for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(notes.split(u' ').contains(word)) << word.toStdString();
}

// Charts stacked one above the other start their plots at the same x whatever their left axes'
// labels, and follow when one axis needs more room later; alone, a chart keeps its own margin.
TEST(ChartLeftAxes, AlignedChartsLineUpTheirPlots) {
    QWidget page;
    const StackedCharts charts(page);
    TChartPanel* magnitude = charts.upper;
    TChartPanel* phase = charts.lower;
    magnitude->SetLeftAxisRange(-1, 1);
    phase->SetLeftAxisRange(-180, 180);
    page.show();
    QApplication::processEvents();
    const auto plotLeft = [](TChartPanel* chart) { return chart->plotForTests()->axisRect()->left(); };
    ASSERT_NE(magnitude->NaturalLeftMargin(), phase->NaturalLeftMargin()) << "the case needs unequal labels";

    TChartPanel::AlignLeftAxes({magnitude, phase});
    magnitude->plotForTests()->replot();
    QApplication::processEvents();
    EXPECT_EQ(plotLeft(magnitude), plotLeft(phase));

    magnitude->SetLeftAxisTitle("Impedance [Ohm]");
    magnitude->SetLeftAxisRange(-1000000, 1000000);
    magnitude->plotForTests()->replot();
    QApplication::processEvents();
    EXPECT_EQ(plotLeft(magnitude), plotLeft(phase));
    EXPECT_EQ(phase->plotForTests()->axisRect()->margins().left(),
              std::max(magnitude->NaturalLeftMargin(), phase->NaturalLeftMargin()));
}
