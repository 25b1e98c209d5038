// Axes of the chart panel: zoom history, scale and move steps, logarithmic switches, automatic
// scaling and ranges that must keep a span.
#include <QToolButton>
#include <cmath>
#include <functional>

#include "ui/chart/tests/chartpanel_fixture.h"

namespace {

struct TRange {
    double Min, Max;
};

// The braces fill TZoomValue by position, so this order has to follow the order of its members.
TZoomValue rangesOf(const TChartPanel& panel) {
    return {panel.GetBottomAxisMin(), panel.GetBottomAxisMax(), panel.GetLeftAxisMin(),
            panel.GetLeftAxisMax(),   panel.GetRightAxisMin(),  panel.GetRightAxisMax()};
}

void expectRanges(const TZoomValue& actual, const TZoomValue& expected) {
    EXPECT_DOUBLE_EQ(actual.BottomMin, expected.BottomMin);
    EXPECT_DOUBLE_EQ(actual.BottomMax, expected.BottomMax);
    EXPECT_DOUBLE_EQ(actual.LeftMin, expected.LeftMin);
    EXPECT_DOUBLE_EQ(actual.LeftMax, expected.LeftMax);
    EXPECT_DOUBLE_EQ(actual.RightMin, expected.RightMin);
    EXPECT_DOUBLE_EQ(actual.RightMax, expected.RightMax);
}

}  // namespace

// The parameter is the number of zoom drags made before the single step back.
class ChartZoomTest : public ChartPanelTest, public testing::WithParamInterface<int> {};

TEST_P(ChartZoomTest, ZoomBackStepsThroughTheHistory) {
    const int steps = GetParam();
    panel->Initialize(false, false, false, true, true, true, true, true);
    panel->SetupLeftAxis("Magnitude [dB]", false, -80.0, 0.0, 10.0);
    const TZoomValue full = rangesOf(*panel);
    std::vector<TZoomValue> zoomed;
    for (int i = 0; i < steps; ++i) {
        // Read again for each drag, since new axis labels can change the room left for the plot.
        const QRect area = plotArea();
        // The drag runs right and down from 20 % to 60 % of the area in both directions, so each
        // one selects about 40 % of the span shown.
        drag(area.topLeft() + QPoint(area.width() / 5, area.height() / 5),
             area.topLeft() + QPoint(area.width() * 3 / 5, area.height() * 3 / 5));
        zoomed.push_back(rangesOf(*panel));
        // A drag that missed the plot would leave the 80 dB span as it was, and every later
        // comparison would be meaningless.
        ASSERT_LT(zoomed.back().LeftMax - zoomed.back().LeftMin, 80.0) << "drag " << i << " did not zoom";
    }
    ASSERT_EQ(panel->ZoomHistory().size(), static_cast<std::size_t>(steps));
    // The zoom back button and the ImgScHH button change places: with history the first is enabled
    // and the second hidden, without history the reverse.
    EXPECT_EQ(child<QToolButton>("sbtnZoomBack").isEnabled(), steps > 0);
    EXPECT_EQ(child<QToolButton>("ImgScHH").isHidden(), steps > 0);

    // With an empty history the button is disabled; the operation itself must still do nothing.
    if (steps == 0)
        panel->ZoomBack();
    else
        child<QToolButton>("sbtnZoomBack").click();

    // After one drag, stepping back restores the full view. After three drags it restores what the
    // second drag had left, zoomed[1], with two entries remaining. The default branch holds those
    // numbers, so a new parameter value needs a case of its own.
    switch (steps) {
        case 0:
            expectRanges(rangesOf(*panel), full);
            EXPECT_TRUE(panel->ZoomHistory().empty());
            break;
        case 1:
            expectRanges(rangesOf(*panel), full);
            EXPECT_TRUE(panel->ZoomHistory().empty());
            EXPECT_FALSE(child<QToolButton>("sbtnZoomBack").isEnabled());
            EXPECT_TRUE(child<QToolButton>("sbtnAutoScale").isEnabled());
            EXPECT_FALSE(child<QToolButton>("ImgScHH").isHidden());
            break;
        default:
            expectRanges(rangesOf(*panel), zoomed[1]);
            EXPECT_EQ(panel->ZoomHistory().size(), 2u);
            EXPECT_TRUE(child<QToolButton>("sbtnZoomBack").isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, ChartZoomTest, testing::Values(0, 1, 3));

// Two gestures must each drop the whole history, not just one step: a drag up and to the left, and
// a double click. The view is zoomed again in between so that the second gesture has something to
// undo.
TEST_F(ChartPanelTest, DraggingLeftwardsOrADoubleClickGivesTheFullView) {
    panel->SetupLeftAxis("Magnitude [dB]", false, -80.0, 0.0, 10.0);
    const TZoomValue full = rangesOf(*panel);
    const QRect area = plotArea();
    drag(area.center() - QPoint(100, 60), area.center() + QPoint(100, 60));
    ASSERT_EQ(panel->ZoomHistory().size(), 1u);
    drag(area.center() + QPoint(50, 50), area.center() - QPoint(50, 50));
    EXPECT_TRUE(panel->ZoomHistory().empty());
    expectRanges(rangesOf(*panel), full);

    drag(area.center() - QPoint(100, 60), area.center() + QPoint(100, 60));
    // Marks are switched on to show that the double click still resets the view while they are
    // visible.
    panel->ShowMarks(true);
    mouse(QEvent::MouseButtonDblClick, area.center(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(panel->ZoomHistory().empty());
    expectRanges(rangesOf(*panel), full);
}

// A display's axes as the analysis document stores them.
TChartPara storedAxes(bool leftLog, double leftMin, double leftMax, bool bottomLog, double bottomMin,
                      double bottomMax) {
    TChartPara para;
    // The flags are stored as 1 and 0. Members not set here keep the defaults of TChartPara, so
    // callers pass zeros for the axis they do not restore.
    para.LeftLog = leftLog ? 1 : 0;
    para.LeftMin = leftMin;
    para.LeftMax = leftMax;
    para.BottomLog = bottomLog ? 1 : 0;
    para.BottomMin = bottomMin;
    para.BottomMax = bottomMax;
    return para;
}

// One table row: the left axis starts at Start, Step acts on the panel, and the axis must end at
// Expected.
struct TAxisStepCase {
    const char* Name;
    bool Logarithmic;
    TRange Start;
    std::function<void(TChartPanel&)> Step;
    TRange Expected;
};

// GoogleTest finds this overload through the type's namespace and prints the name in messages
// instead of the raw bytes of the struct.
void PrintTo(const TAxisStepCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChartAxisStepTest : public ChartPanelTest, public testing::WithParamInterface<TAxisStepCase> {};

TEST_P(ChartAxisStepTest, MovesTheLeftAxis) {
    const TAxisStepCase& step = GetParam();
    panel->SetupLeftAxis("Impedance [Ohm]", step.Logarithmic, step.Start.Min, step.Start.Max, 1.0);
    // The expected results are worked out from the start range, so the setup must have taken it
    // over unrounded before the step runs.
    ASSERT_DOUBLE_EQ(panel->GetLeftAxisMin(), step.Start.Min);
    ASSERT_DOUBLE_EQ(panel->GetLeftAxisMax(), step.Start.Max);
    step.Step(*panel);
    // The relative tolerance shrinks to nothing for an expected minimum of 0, so a small absolute
    // part is added. No case expects a maximum of 0, so the next check does without it.
    EXPECT_NEAR(panel->GetLeftAxisMin(), step.Expected.Min, 1e-9 * std::fabs(step.Expected.Min) + 1e-12);
    EXPECT_NEAR(panel->GetLeftAxisMax(), step.Expected.Max, 1e-9 * std::fabs(step.Expected.Max));
}

// Single steps move a logarithmic limit by a factor of 10 and stop at one decade; a linear limit
// moves by 5 % of the span, 100 to 105. ShiftAxis moves both limits by 30 %: 0..100 becomes
// 30..130, and 1..1000 has 3 decades, so it moves by 0.9 to about 7.94..7943. Setting a
// logarithmic range widens it to whole decades, 15..4500 to 10..10000, whereas restoring a stored
// one keeps 15..4500. An empty range gets a span, and a negative minimum on a logarithmic axis is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Steps, ChartAxisStepTest,
    testing::Values(
        TAxisStepCase{"LogMaxDown", true, {1, 1000}, [](TChartPanel& p) { p.LowerLeftAxisMax(); }, {1, 100}},
        TAxisStepCase{"LogMaxDownTwice",
                      true,
                      {1, 1000},
                      [](TChartPanel& p) { p.LowerLeftAxisMax(), p.LowerLeftAxisMax(); },
                      {1, 10}},
        TAxisStepCase{
            "LogMaxDownStopsAtADecade", true, {1, 10}, [](TChartPanel& p) { p.LowerLeftAxisMax(); }, {1, 10}},
        TAxisStepCase{
            "LogMinUpStopsAtADecade", true, {1, 10}, [](TChartPanel& p) { p.RaiseLeftAxisMin(); }, {1, 10}},
        TAxisStepCase{"LogMinDown", true, {1, 10}, [](TChartPanel& p) { p.LowerLeftAxisMin(); }, {0.1, 10}},
        TAxisStepCase{"LogMaxUp", true, {1, 10}, [](TChartPanel& p) { p.RaiseLeftAxisMax(); }, {1, 100}},
        TAxisStepCase{"LinearMaxUp", false, {0, 100}, [](TChartPanel& p) { p.RaiseLeftAxisMax(); }, {0, 105}},
        TAxisStepCase{
            "LinearMaxDown", false, {0, 100}, [](TChartPanel& p) { p.LowerLeftAxisMax(); }, {0, 95}},
        TAxisStepCase{"LinearMinUp", false, {0, 100}, [](TChartPanel& p) { p.RaiseLeftAxisMin(); }, {5, 100}},
        TAxisStepCase{
            "LinearMinDown", false, {0, 100}, [](TChartPanel& p) { p.LowerLeftAxisMin(); }, {-5, 100}},
        TAxisStepCase{"LinearMoveUp",
                      false,
                      {0, 100},
                      [](TChartPanel& p) { p.ShiftAxis(TChartAxis::Left, 1); },
                      {30, 130}},
        TAxisStepCase{"LinearMoveDown",
                      false,
                      {0, 100},
                      [](TChartPanel& p) { p.ShiftAxis(TChartAxis::Left, -1); },
                      {-30, 70}},
        TAxisStepCase{"LogMoveUpByThirtyPercentOfTheDecades",
                      true,
                      {1, 1000},
                      [](TChartPanel& p) { p.ShiftAxis(TChartAxis::Left, 1); },
                      {std::pow(10.0, 0.9), std::pow(10.0, 3.9)}},
        TAxisStepCase{"SwitchedToLogFromNegative",
                      false,
                      {-20, 0},
                      [](TChartPanel& p) { p.SetLeftAxisLog(true); },
                      {0.001, 0.01}},
        TAxisStepCase{"LogRangeToDecades",
                      true,
                      {1, 10},
                      [](TChartPanel& p) { p.SetLeftAxisRange(15, 4500); },
                      {10, 10000}},
        TAxisStepCase{"LogRangeOnDecadesKept",
                      true,
                      {1, 10},
                      [](TChartPanel& p) { p.SetLeftAxisRange(100, 1000); },
                      {100, 1000}},
        TAxisStepCase{"LogRangeWithoutSpanGetsADecade",
                      true,
                      {1, 10},
                      [](TChartPanel& p) { p.SetLeftAxisRange(100, 100); },
                      {100, 1000}},
        TAxisStepCase{"LinearRangeWithoutSpanKeepsOne",
                      false,
                      {0, 100},
                      [](TChartPanel& p) { p.SetLeftAxisRange(20, 20); },
                      {19, 21}},
        TAxisStepCase{"LogRangeBelowZeroIgnored",
                      true,
                      {1, 10},
                      [](TChartPanel& p) { p.SetLeftAxisRange(-5, 100); },
                      {1, 10}},
        TAxisStepCase{"RestoredExactly",
                      false,
                      {0, 100},
                      [](TChartPanel& p) { p.RestoreLeftAxis(storedAxes(true, 15, 4500, false, 0, 0)); },
                      {15, 4500}},
        TAxisStepCase{"RestoredWithoutDecadeRounding",
                      false,
                      {0, 100},
                      [](TChartPanel& p) { p.RestoreLeftAxis(storedAxes(true, 0.5, 2000, false, 0, 0)); },
                      {0.5, 2000}}),
    [](const testing::TestParamInfo<TAxisStepCase>& info) { return std::string(info.param.Name); });

// The button moves the bottom axis up and both vertical axes down, each by 30 % of its own span.
TEST_F(ChartPanelTest, MoveButtonsMoveBothVerticalAxesAndTheBottomAxisByDecades) {
    panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, 10.0);
    panel->ShowRightAxis(true);
    child<QToolButton>("sbMoveRD").click();
    // The bottom axis starts at 10..10^7, which is 6 decades, so it moves by 6 x 0.3 = 1.8 decades
    // to about 631..6.31e8. The tolerances differ because the two limits differ so much in size.
    EXPECT_NEAR(panel->GetBottomAxisMin(), std::pow(10.0, 1.0 + 1.8), 1e-6);
    EXPECT_NEAR(panel->GetBottomAxisMax(), std::pow(10.0, 7.0 + 1.8), 1e-3);
    EXPECT_DOUBLE_EQ(panel->GetLeftAxisMin(), -30.0);
    EXPECT_DOUBLE_EQ(panel->GetLeftAxisMax(), 70.0);
    // The right axis starts at -0.05..1.05, and 30 % of its span of 1.1 is 0.33.
    EXPECT_NEAR(panel->GetRightAxisMin(), -0.05 - 0.33, 1e-12);
    EXPECT_NEAR(panel->GetRightAxisMax(), 1.05 - 0.33, 1e-12);
}

// The two logarithm buttons differ: the left one fits the axis to the data again, the bottom one
// changes only the kind of scale and keeps the range.
TEST_F(ChartPanelTest, LeftLogButtonRescalesAndBottomLogButtonDoesNot) {
    panel->Initialize(false, false, false, true, true, true, true, true);
    panel->SetupLeftAxis("Impedance [Ohm]", false, -20.0, 0.0, 1.0);
    // The curve must be visible to count in the new scale; points of a hidden one are passed over.
    panel->SetSeriesVisible(1, true);
    for (const double y : {2.0, 8.0, 50.0})
        panel->AddPoint(1, 1000.0 * y, y);

    child<QToolButton>("sbtnLeftLog").click();
    EXPECT_TRUE(panel->IsLeftAxisLog());
    // The old range of -20..0 has no logarithm. The values 2 to 50 are enclosed by whole decades,
    // which gives 1..100.
    EXPECT_DOUBLE_EQ(panel->GetLeftAxisMin(), 1.0);
    EXPECT_DOUBLE_EQ(panel->GetLeftAxisMax(), 100.0);

    const double bottomMin = panel->GetBottomAxisMin(), bottomMax = panel->GetBottomAxisMax();
    child<QToolButton>("sbtnBttmLog").click();
    // The bottom axis was logarithmic before, so one click makes it linear.
    EXPECT_FALSE(panel->IsBottomAxisLog());
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMin(), bottomMin);
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMax(), bottomMax);
}

// Values become the points of one curve, and MinSpan is the smallest span the left axis may be
// scaled to.
struct TAutoScaleCase {
    const char* Name;
    std::vector<double> Values;
    double MinSpan;
    TRange Expected;
};

void PrintTo(const TAutoScaleCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChartAutoScaleTest : public ChartPanelTest, public testing::WithParamInterface<TAutoScaleCase> {};

TEST_P(ChartAutoScaleTest, FitsTheActiveCurvesAndKeepsASpan) {
    const TAutoScaleCase& scale = GetParam();
    panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, scale.MinSpan);
    panel->SetSeriesVisible(1, true);
    double x = 100.0;
    // x doubles before each use, so the points lie at 200, 400, 800 and so on. Only y matters for
    // the left axis.
    for (const double y : scale.Values)
        panel->AddPoint(1, x *= 2.0, y);
    panel->SetLeftAxisAutomatic(true);
    EXPECT_TRUE(panel->IsLeftAxisAutomatic());
    // Switching automatic scaling off must keep the fitted range; the limits are read after this,
    // so a return to 0..100 would fail.
    panel->SetLeftAxisAutomatic(false);
    EXPECT_FALSE(panel->IsLeftAxisAutomatic());
    EXPECT_NEAR(panel->GetLeftAxisMin(), scale.Expected.Min, 1e-9);
    EXPECT_NEAR(panel->GetLeftAxisMax(), scale.Expected.Max, 1e-9);
    EXPECT_GE(panel->GetLeftAxisMax() - panel->GetLeftAxisMin(), scale.MinSpan);
    // Needed beside the check above, because a minimum span of 0 would also accept an axis with no
    // span at all.
    EXPECT_GT(panel->GetLeftAxisMax(), panel->GetLeftAxisMin());
}

// The head room is added at the top first and then at the bottom from the span already enlarged.
// For -40..-10 the top rises by 1.5 to -8.5, and 5 % of 31.5 is 1.575, giving -41.575. In the
// first case four rounds would reach a span of only 8.2205, so the fifth is needed to pass 10. The
// flat curve becomes 4.75..5.25 before its head room is added.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ChartAutoScaleTest,
    testing::Values(
        // 5 % up (5.11), then 5 % of the new span down (4.8895), then five rounds of 1 at each end.
        TAutoScaleCase{"GrowsToTheMinimumSpan", {4.9, 5.0, 5.1}, 10.0, {-0.1105, 10.11}},
        TAutoScaleCase{"FivePercentHeadRoom", {-40.0, -10.0, -20.0}, 10.0, {-41.575, -8.5}},
        // A constant curve: 5 +- 5 %, then the head room.
        TAutoScaleCase{"FlatCurveKeepsASpan", {5.0, 5.0, 5.0}, 0.0, {4.72375, 5.275}}),
    [](const testing::TestParamInfo<TAutoScaleCase>& info) { return std::string(info.param.Name); });

TEST_F(ChartPanelTest, AutoScaleWithoutActiveCurvesKeepsTheRange) {
    panel->SetupLeftAxis("Magnitude [dB]", false, -20.0, 0.0, 10.0);
    // Series 1 gets a point but is not made visible. Its value of 50 lies outside the axis, so the
    // range would have to change if the point were counted.
    panel->AddPoint(1, 100.0, 50.0);
    child<QToolButton>("sbtnAutoScale").click();
    EXPECT_DOUBLE_EQ(panel->GetLeftAxisMin(), -20.0);
    EXPECT_DOUBLE_EQ(panel->GetLeftAxisMax(), 0.0);
}

TEST_F(ChartPanelTest, BottomRangeIsRoundedButTheFullRangeIsNot) {
    // On the logarithmic bottom axis 20 is rounded down and 2e6 up to whole decades.
    panel->SetBottomAxisRange(20.0, 2e6);
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMin(), 10.0);
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMax(), 1e7);
    // The stored range of 50..5000 returns unrounded together with its linear scale, and the 20
    // and 2e6 passed beside it do not become the visible range.
    panel->RestoreBottomAxis(storedAxes(false, 0, 0, false, 50.0, 5000.0), 20.0, 2e6);
    EXPECT_FALSE(panel->IsBottomAxisLog());
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMin(), 50.0);
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMax(), 5000.0);
}

// Under a hold, however many settings a chart takes, it draws once when the last hold ends; a
// chart hidden then draws when it is shown, and without a hold every setting draws at once.
TEST(ChartRedrawHold, ChartsDrawOnceWhenTheHoldEndsAndHiddenOnesWhenShown) {
    QWidget page;
    const StackedCharts charts(page);
    TChartPanel* shown = charts.upper;
    TChartPanel* hidden = charts.lower;
    page.show();
    // Lets the first layout and its drawing finish before the counters are connected, so only
    // draws caused by the steps below are counted.
    QApplication::processEvents();
    hidden->hide();  // laid out already: showing it again needs no new layout
    int shownDraws = 0;
    int hiddenDraws = 0;
    QObject::connect(shown->plotForTests(), &QCustomPlot::afterReplot, [&] { ++shownDraws; });
    QObject::connect(hidden->plotForTests(), &QCustomPlot::afterReplot, [&] { ++hiddenDraws; });

    {
        // Holds nest. The end of the inner one must not draw, since the outer one is still in
        // force; the count is checked for that after one more setting.
        const TChartPanel::TRedrawHold outer;
        {
            const TChartPanel::TRedrawHold inner;
            shown->SetLeftAxisRange(-5, 5);
            // The hidden chart also takes its settings under the hold, so a draw is owed to it
            // that must wait for show.
            hidden->SetLeftAxisRange(-7, 7);
            hidden->SetLeftAxisTitle("Phase");
        }
        shown->SetLeftAxisTitle("Magnitude");
        EXPECT_EQ(shownDraws, 0);
    }
    // Two settings, the range and the title, led to a single draw, and the label below shows that
    // the later one was included.
    EXPECT_EQ(shownDraws, 1);
    EXPECT_EQ(hiddenDraws, 0);
    EXPECT_EQ(shown->plotForTests()->yAxis->label(), "Magnitude");

    hidden->show();
    // Showing the chart makes up the owed draw exactly once, with the title that was set while it
    // was hidden.
    EXPECT_EQ(hiddenDraws, 1);
    EXPECT_EQ(hidden->plotForTests()->yAxis->label(), "Phase");
    const int drawsWhenShown = hiddenDraws;
    // With no hold left and the chart visible, a setting draws at once, so the count rises by one
    // before the call returns, and the other chart is not drawn along with it.
    hidden->SetLeftAxisRange(-9, 9);
    EXPECT_EQ(hiddenDraws, drawsWhenShown + 1);
    EXPECT_EQ(shownDraws, 1);
}
