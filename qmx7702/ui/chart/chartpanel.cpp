/*
 * Shows a set of curves, each with a companion curve, in a QCustomPlot chart and keeps the title,
 * legend, foot, axes and buttons in step with them. The points live in series_, and each graph
 * holds a copy filtered by graphPoint to what its axes can place. Changes to curves end in Redraw,
 * which replots at once or, while a TRedrawHold exists, queues the chart until the last hold ends.
 * Added points go to the plot's DrawSoon instead. Before each replot the automatic range, legend
 * columns and margins are settled, and after it the items lying over the plot are placed.
 */
#include "ui/chart/chartpanel.h"

#include <qcustomplot.h>

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/messages.h"
#include "ui/chart/chartpanel_parts.h"

std::string ImageFileExt = ".bmp";

namespace {

const TColor CompanionColour = RGBColor(128, 128, 128);
const TColor InitialCurveColour = RGBColor(255, 0, 0);

}  // namespace

TChartPanel::TChartPanel(QWidget* parent) : QWidget(parent) {
    // The order matters: Initialize switches graphs and buttons, and ApplyColorScheme colours the
    // axes and renews the button pictures, so both need the chart and the buttons to exist.
    createChart();
    createButtons();
    Initialize(false, false, false, true, false, false, false, false);
    ApplyColorScheme(0);
}

TChartPanel::~TChartPanel() {
    // The chart goes first, while everything its signals reach still exists.
    delete Chart;
}

void TChartPanel::createChart() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Chart = new TChartPlot(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    layout->addWidget(Chart);

    // Crisp one-pixel lines in the curve's exact colour, on screen and in every file.
    Chart->setNotAntialiasedElements(QCP::aeAll);
    Chart->setAntialiasedElement(QCP::aeLegend);
    Chart->setAutoAddPlottableToLegend(false);
    // In this mode QCustomPlot only reports the dragged rectangle and changes no range itself. The
    // accepted signal connected below leads to ChartZoom.
    Chart->setSelectionRectMode(QCP::srmCustom);
    // Numbers on the chart keep the C locale's decimal point whatever the system's language.
    Chart->setLocale(QLocale::c());
    // Whatever is dragged over the chart is welcome.
    Chart->setAcceptDrops(true);
    Chart->installEventFilter(this);
    // An unfilled plot area lets the chart's background colour and the tiled image show through.
    Chart->axisRect()->setBackground(Qt::NoBrush);
    Chart->axisRect()->setRangeZoomAxes({Chart->xAxis}, {Chart->yAxis, Chart->yAxis2});

    const QFont font = ChartFont();
    for (QCPAxis* axis : {Chart->xAxis, Chart->yAxis, Chart->yAxis2}) {
        axis->setTickLabelFont(font);
        axis->setLabelFont(font);
        // The ticks reach 0 pixels into the plot and 4 out of it.
        axis->setTickLength(0, 4);
        axis->setSubTickLength(0, 2);
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    Chart->xAxis2->setVisible(false);
    // Only the left axis draws horizontal grid lines. A second set from the right axis would fall
    // between them wherever the two scales differ.
    Chart->yAxis2->grid()->setVisible(false);
    Chart->yAxis->grid()->setVisible(true);
    Chart->xAxis->grid()->setVisible(true);

    Chart->xAxis->setLabel(QString::fromStdString(StrAxisFrequency));
    Chart->xAxis->setTicker(
        QSharedPointer<QCPAxisTicker>(new TChartLogTicker(QStringLiteral("#,##0"), Chart->xAxis)));
    Chart->xAxis->setScaleType(QCPAxis::stLogarithmic);
    Chart->xAxis->grid()->setSubGridVisible(true);
    // Set after the scale type, because switching to logarithmic alters a range that touches zero,
    // as the default range does.
    Chart->xAxis->setRange(10.0, 10000000.0);
    Chart->yAxis->setLabel(QStringLiteral("Name"));
    setScaleKind(Chart->yAxis, false);
    Chart->yAxis->setRange(0.0, 100.0);
    Chart->yAxis2->setLabel(QString::fromStdString(StrAxisCoherence));
    setScaleKind(Chart->yAxis2, false);
    // A twentieth of room on each side keeps values of exactly 0 and 1 off the frame.
    Chart->yAxis2->setRange(-0.05, 1.05);

    titleElement_ = new QCPTextElement(Chart, QStringLiteral("Title"), font);
    footElement_ = new QCPTextElement(Chart, QStringLiteral("Foot"), font);
    for (QCPTextElement* text : {titleElement_, footElement_})
        text->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
    titleLines_ = {QStringLiteral("Title")};
    footLines_ = {QStringLiteral("Foot")};

    // The legend sits in its own row above the plot, centred between two empty cells.
    QCPLegend* legend = Chart->legend;
    // QCustomPlot puts its legend inside the plot area. It must leave that layout before it can
    // join another.
    Chart->axisRect()->insetLayout()->take(legend);
    legend->setFont(font);
    legend->setIconSize(25, 10);
    legend->setColumnSpacing(12);
    legendRow_ = new QCPLayoutGrid;
    legendRow_->setParent(Chart);  // also owned while it is out of the layout
    legendRow_->addElement(0, 0, new QCPLayoutElement(Chart));
    legendRow_->addElement(0, 1, legend);
    legendRow_->addElement(0, 2, new QCPLayoutElement(Chart));
    legendRow_->setMargins(QMargins(0, 4, 0, 0));
    legend->setVisible(true);

    // The hooks read the panel's members each time they run, so a changed image or legend needs a
    // redraw and no new hook.
    new TChartDrawHook(Chart, QStringLiteral("background"), [this](QCPPainter& painter) {
        if (!backgroundImage_.isNull())
            painter.drawTiledPixmap(Chart->viewport(), backgroundImage_);
    });
    new TChartDrawHook(Chart, QStringLiteral("legend"),
                       [this](QCPPainter& painter) { drawLegendDividers(painter); });
    Chart->addLayer(QStringLiteral("marks"), Chart->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    // Companions lie under every curve, so that a curve drawn only where it exceeds its limit
    // stands out on its grey companion instead of being covered by it.
    Chart->addLayer(QStringLiteral("companions"), Chart->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    new TChartDrawHook(Chart, QStringLiteral("marks"),
                       [this](QCPPainter& painter) { drawValueMarks(painter); });

    // One array holds both kinds: curve n is at n - 1 and its companion at n - 1 + CurveCount.
    // curveSeries and companionSeries rely on this, and so does every loop that goes over the
    // curves alone.
    for (int i = 0; i < 2 * CurveCount; ++i) {
        TSeries& series = series_[static_cast<std::size_t>(i)];
        const bool companion = i >= CurveCount;
        series.Graph = Chart->addGraph(Chart->xAxis, Chart->yAxis);
        if (companion)
            series.Graph->setLayer(QStringLiteral("companions"));
        series.Graph->setLineStyle(QCPGraph::lsLine);
        // Adaptive sampling would thin out dense data, whereas here every point handed to the
        // graph takes part in the line.
        series.Graph->setAdaptiveSampling(false);
        series.Colour = companion ? CompanionColour : InitialCurveColour;
        series.Graph->setName(QStringLiteral("Curve %1%2").arg(i % CurveCount + 1).arg(companion ? "a" : ""));
        series.ValueFormat = DefaultValueFormat;
        applySeriesPen(series);
    }

    // QCustomPlot sends this signal before it computes its layout, so the range, columns and
    // margins set here already count for the same replot.
    connect(Chart, &QCustomPlot::beforeReplot, this, [this] {
        if (leftAutomatic_)
            applyAutomaticRange();
        updateLegendColumns();
        applyMargins();
    });
    connect(Chart, &QCustomPlot::afterReplot, this, &TChartPanel::ChartAfterDraw);
    connect(Chart->selectionRect(), &QCPSelectionRect::accepted, this, &TChartPanel::ChartZoom);
    connect(Chart, &QCustomPlot::mousePress, this, &TChartPanel::ChartMousePress);
    connect(Chart, &QCustomPlot::mouseRelease, this, &TChartPanel::ChartMouseRelease);
    connect(Chart, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent*) { ChartDblClick(); });
}

// Puts the panel into its starting state. Curves are hidden but keep their points and colours, and
// ClearAllSeries is what empties them.
void TChartPanel::Initialize(bool colorClick, bool showTitle, bool showFoot, bool showLegend,
                             bool showScaleButtons, bool showToolsButton, bool enableLeftLog,
                             bool enableBottomLog) {
    ColorClickEnabled = colorClick;
    ShowCursor(1, false);
    ShowCursor(2, false);
    for (QToolButton* button : {sbtnZoomBack, sbtnZoomOff, sbtnArrowOn, sbtnArrowOff})
        button->setEnabled(false);
    for (TSeries& series : series_)
        setActive(series, false);
    rebuildLegend();
    ShowRightAxis(false);
    for (QToolButton* button : moveButtons_)
        button->setVisible(false);
    ShowTitle(showTitle);
    ShowFoot(showFoot);
    ShowLegend(showLegend);
    ShowScaleButtons(showScaleButtons);
    ShowToolsButton(showToolsButton);
    EnableLeftLog(enableLeftLog);
    EnableBottomLog(enableBottomLog);
}

// Leaves the curves' own colours alone, so a caller that wants the matching defaults sets them as
// well.
void TChartPanel::ApplyColorScheme(int scheme) {
    // Other numbers go to the nearest scheme, so that 5 becomes 1 and the table index stays valid.
    scheme_ = std::clamp(scheme, 0, 1);
    const TColorScheme& colours = ColorSchemes[static_cast<std::size_t>(scheme_)];
    const QColor background = ToQColor(colours.Background);
    const QColor text = ToQColor(colours.Text);
    Chart->setBackground(QBrush(background));
    for (QCPTextElement* element : {titleElement_, footElement_})
        element->setTextColor(text);
    QCPLegend* legend = Chart->legend;
    legend->setBrush(QBrush(background));
    legend->setTextColor(text);
    legend->setBorderPen(QPen(ToQColor(colours.LegendFrame), 1));
    legend->setIconBorderPen(Qt::NoPen);
    for (QCPAxis* axis : {Chart->xAxis, Chart->yAxis, Chart->yAxis2}) {
        axis->setBasePen(QPen(text, 1));
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
        axis->setTickPen(QPen(ToQColor(colours.AxisTicks), 1));
        axis->setSubTickPen(QPen(ToQColor(colours.MinorTicks), 1));
        axis->grid()->setPen(QPen(ToQColor(colours.Grid), 1, Qt::SolidLine));
        axis->grid()->setSubGridPen(QPen(ToQColor(colours.MinorGrid), 1, Qt::SolidLine));
    }
    applyButtonGlyphs();
    Redraw();
}

void TChartPanel::SetBackgroundImage(const QPixmap& image) {
    backgroundImage_ = image;
    Redraw();
}

// Shared by all charts: one hold stops the replots that any chart requests through Redraw.
int TChartPanel::redrawHolds_ = 0;
std::vector<QPointer<TChartPanel>> TChartPanel::heldRedraws_;

TChartPanel::TRedrawHold::TRedrawHold() {
    ++redrawHolds_;
}

TChartPanel::TRedrawHold::~TRedrawHold() {
    // Holds may be nested. With two of them the inner one lowers the count from 2 to 1 and
    // returns, and only the outer one replots.
    if (--redrawHolds_ > 0)
        return;
    // The list is moved out first, so that the loop does not walk a member that could change while
    // charts are replotted.
    const std::vector<QPointer<TChartPanel>> held = std::move(heldRedraws_);
    heldRedraws_.clear();
    for (const QPointer<TChartPanel>& chart : held)
        if (chart && chart->isVisible())
            chart->replotNow();
}

// Called after every change to the look or content of the chart. Several changes under one hold
// cost a single replot.
void TChartPanel::Redraw() {
    if (redrawHolds_ == 0) {
        replotNow();
        return;
    }
    // The flag keeps a chart from entering the list twice.
    if (!redrawPending_)
        heldRedraws_.emplace_back(this);
    redrawPending_ = true;
}

void TChartPanel::replotNow() {
    redrawPending_ = false;
    Chart->Draw();
}

QCustomPlot* TChartPanel::plotForTests() const {
    return Chart;
}

TChartPanel::TSeries* TChartPanel::curveSeries(int curve) {
    // Curves are numbered from 1. Any number outside 1 to CurveCount gives null, which the callers
    // treat as nothing to do.
    return curve >= 1 && curve <= CurveCount ? &series_[static_cast<std::size_t>(curve - 1)] : nullptr;
}

const TChartPanel::TSeries* TChartPanel::curveSeries(int curve) const {
    return curve >= 1 && curve <= CurveCount ? &series_[static_cast<std::size_t>(curve - 1)] : nullptr;
}

TChartPanel::TSeries* TChartPanel::companionSeries(int curve) {
    return curve >= 1 && curve <= CurveCount ? &series_[static_cast<std::size_t>(curve - 1 + CurveCount)]
                                             : nullptr;
}

// Active is the panel's own record, used for the legend and for counting. The graph's visibility
// must change with it, so both are set only here.
void TChartPanel::setActive(TSeries& series, bool on) {
    series.Active = on;
    series.Graph->setVisible(on);
}

void TChartPanel::applySeriesPen(TSeries& series) {
    series.Graph->setPen(QPen(ToQColor(series.Colour), 1));
}

// Keeps Points in ascending x, which feedGraph depends on. Appending at the end is the cheap path.
// An x lower than the last one is inserted in its place and the whole graph is fed again: adding
// 15 to 10, 20, 30 puts it before 20.
void TChartPanel::appendPoint(TSeries& series, const TSeriesPoint& point) {
    // Ascending x; a point with the x of earlier ones goes after them.
    if (series.Points.empty() || series.Points.back().X <= point.X) {
        // Curves grow point by point while a sweep runs: only the new point goes to the graph.
        series.Points.push_back(point);
        double key = 0.0, value = 0.0;
        if (graphPoint(series, point, key, value))
            series.Graph->addData(key, value);
    } else {
        // upper_bound finds the first larger x, so the new point lands behind those with the same
        // x.
        const auto at = std::upper_bound(series.Points.begin(), series.Points.end(), point.X,
                                         [](double x, const TSeriesPoint& p) { return x < p.X; });
        series.Points.insert(at, point);
        feedGraph(series);
    }
    // This goes straight to the plot, past Redraw and its list of held charts.
    Chart->DrawSoon();
}

// The graph draws gaps at NaN and cannot place values at or below zero on a logarithmic axis:
// such a value is a gap, and a point whose key the axis cannot place is left out.
bool TChartPanel::graphPoint(const TSeries& series, const TSeriesPoint& point, double& key, double& value) {
    const bool keyLog = series.Graph->keyAxis()->scaleType() == QCPAxis::stLogarithmic;
    const bool valueLog = series.Graph->valueAxis()->scaleType() == QCPAxis::stLogarithmic;
    if (!std::isfinite(point.X) || (keyLog && point.X <= 0.0))
        return false;
    key = point.X;
    if (point.Gap || !std::isfinite(point.Y)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // What the axis cannot place breaks the line as a missing value does, rather than letting
    // its neighbours join across it.
    value = valueLog && point.Y <= 0.0 ? std::numeric_limits<double>::quiet_NaN() : point.Y;
    return true;
}

// Rebuilds the graph's copy from Points, which stays complete: points the current axes cannot
// place return once a scale allows them.
void TChartPanel::feedGraph(TSeries& series) {
    QVector<double> keys, values;
    keys.reserve(static_cast<qsizetype>(series.Points.size()));
    values.reserve(static_cast<qsizetype>(series.Points.size()));
    for (const TSeriesPoint& point : series.Points) {
        double key = 0.0, value = 0.0;
        if (graphPoint(series, point, key, value)) {
            keys.push_back(key);
            values.push_back(value);
        }
    }
    // The last argument promises ascending keys and saves the sort. It holds because appendPoint
    // keeps the order and graphPoint only drops points.
    series.Graph->setData(keys, values, true);
}

// A change between linear and logarithmic scale alters what graphPoint lets through, so graphs fed
// under the old scale need this.
void TChartPanel::feedAllGraphs() {
    for (TSeries& series : series_)
        feedGraph(series);
}

// Lists the active curves in order of their number. Companions never get an entry. The layout is
// rebuilt as well, because the legend's row exists only while at least one curve is visible.
void TChartPanel::rebuildLegend() {
    QCPLegend* legend = Chart->legend;
    legend->clearItems();
    for (int curve = 1; curve <= CurveCount; ++curve) {
        TSeries& series = *curveSeries(curve);
        if (series.Active)
            series.Graph->addToLegend(legend);
    }
    rebuildLayout();
}

void TChartPanel::rebuildLayout() {
    // Hidden rows leave the layout, since the layout would keep their space.
    QCPLayoutGrid* layout = Chart->plotLayout();
    // The legend needs both the user's setting and a visible curve, since an empty frame would
    // otherwise remain.
    const bool legendShown = legendShown_ && CountVisibleSeries() > 0;
    const std::array<std::pair<QCPLayoutElement*, bool>, 3> rows = {
        {{titleElement_, titleShown_}, {legendRow_, legendShown}, {footElement_, footShown_}}};
    // All optional rows are taken out first, whatever they were, so the rows can be built up again
    // from the plot alone.
    for (const auto& [element, shown] : rows) {
        if (element->layout() == layout)
            layout->take(element);
        element->setVisible(shown);
    }
    // Removes the emptied rows, after which the plot is row 0.
    layout->simplify();
    int plotRow = 0;
    // The legend goes in before the title because both are inserted at row 0, and the later one
    // ends up on top. With everything shown the rows are title, legend, plot and foot, and plotRow
    // is 2.
    if (legendShown) {
        layout->insertRow(0);
        layout->addElement(0, 0, legendRow_);
        ++plotRow;
    }
    if (titleShown_) {
        layout->insertRow(0);
        layout->addElement(0, 0, titleElement_);
        ++plotRow;
    }
    if (footShown_) {
        layout->insertRow(plotRow + 1);
        layout->addElement(plotRow + 1, 0, footElement_);
    }
    for (int i = 0; i < layout->rowCount(); ++i)
        layout->setRowStretchFactor(i, i == plotRow ? 1.0 : 0.001);
    Chart->legend->setVisible(legendShown);
    Redraw();
}

// Lines between the legend's cells, in the colour of its frame, halfway across the spacing.
void TChartPanel::drawLegendDividers(QCPPainter& painter) {
    const QCPLegend* legend = Chart->legend;
    if (!legend->realVisibility() || legend->itemCount() == 0)
        return;
    const QRect box = legend->outerRect();
    painter.setPen(legend->borderPen());
    // The first row stands for all columns, and further down the first column for all rows, since
    // the cells of a grid line up.
    for (int column = 1; column < legend->columnCount(); ++column) {
        const QCPLayoutElement* left = legend->element(0, column - 1);
        const QCPLayoutElement* right = legend->element(0, column);
        if (!left || !right)
            continue;
        // QRect's right() is the last pixel inside, hence the 1 added. A left cell ending at 99
        // and a right one starting at 112 give a line at 106.
        const int x = (left->outerRect().right() + right->outerRect().left() + 1) / 2;
        painter.drawLine(QLine(x, box.top(), x, box.bottom()));
    }
    for (int row = 1; row < legend->rowCount(); ++row) {
        const QCPLayoutElement* above = legend->element(row - 1, 0);
        const QCPLayoutElement* below = legend->element(row, 0);
        if (!above || !below)
            continue;
        const int y = (above->outerRect().bottom() + below->outerRect().top() + 1) / 2;
        painter.drawLine(QLine(box.left(), y, box.right(), y));
    }
}

void TChartPanel::updateLegendColumns() {
    QCPLegend* legend = Chart->legend;
    // The legend counts its empty cells as items too.
    int count = 0;
    int widest = 1;
    for (int i = 0; i < legend->itemCount(); ++i) {
        if (const QCPAbstractLegendItem* item = legend->item(i)) {
            ++count;
            // All columns are sized for the widest entry, so that no entry is too wide for its
            // column.
            widest = std::max(widest, item->minimumOuterSizeHint().width());
        }
    }
    if (count == 0)
        return;
    const int available = std::max(1, width() - 20);
    // A panel 620 pixels wide has 600 available. With entries of 100 and a spacing of 12 that
    // makes 5 columns, or 3 if there are only 3 entries. At least one column remains however
    // narrow the panel is.
    const int columns = std::clamp(available / (widest + legend->columnSpacing()), 1, count);
    legend->setWrap(columns);
    // True rearranges the entries already present, so that the new wrap takes effect at once.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    // Read after the rearrangement, because the size depends on it. Limiting the legend to what it
    // needs leaves the rest of the row to the empty cells, which centre it.
    legend->setMaximumSize(legend->minimumOuterSizeHint());
}

// Runs after the replot, when the layout and axis ranges are final, so positions taken from them
// match what is on screen.
void TChartPanel::ChartAfterDraw() {
    UpdateCursorImage(1);
    UpdateCursorImage(2);
    PlaceAxisClickAreas();
    placeMoveButtons();
    placeLeftImages();
}

// Curves.

void TChartPanel::SetAllSeriesVisible(bool on) {
    for (int curve = 1; curve <= CurveCount; ++curve)
        SetSeriesVisible(curve, on);
}

void TChartPanel::SetSeriesVisible(int curve, bool on) {
    SetCurveSeriesVisible(curve, on);
    SetCompanionSeriesVisible(curve, on);
}

void TChartPanel::SetCurveSeriesVisible(int curve, bool on) {
    if (TSeries* series = curveSeries(curve)) {
        setActive(*series, on);
        rebuildLegend();
    }
}

void TChartPanel::SetCompanionSeriesVisible(int curve, bool on) {
    if (TSeries* series = companionSeries(curve)) {
        setActive(*series, on);
        // A companion has no legend entry, so a redraw is enough where a curve needs its legend
        // rebuilt.
        Redraw();
    }
}

bool TChartPanel::IsSeriesVisible(int curve) const {
    const TSeries* series = curveSeries(curve);
    return series && series->Active;
}

// Counts curves only. A companion shown without its curve does not bring up the legend.
int TChartPanel::CountVisibleSeries() const {
    int count = 0;
    for (int curve = 1; curve <= CurveCount; ++curve)
        count += IsSeriesVisible(curve) ? 1 : 0;
    return count;
}

void TChartPanel::ClearAllSeries() {
    for (TSeries& series : series_) {
        series.Points.clear();
        // Feeding an empty list also empties the graph, which holds its own copy of the points.
        feedGraph(series);
    }
    Redraw();
}

void TChartPanel::ClearSeries(int curve) {
    ClearCurveSeries(curve);
    ClearCompanionSeries(curve);
}

void TChartPanel::ClearCurveSeries(int curve) {
    if (TSeries* series = curveSeries(curve)) {
        series->Points.clear();
        feedGraph(*series);
        Redraw();
    }
}

void TChartPanel::ClearCompanionSeries(int curve) {
    if (TSeries* series = companionSeries(curve)) {
        series->Points.clear();
        feedGraph(*series);
        Redraw();
    }
}

void TChartPanel::AddValue(int curve, double y) {
    if (TSeries* series = curveSeries(curve))
        appendPoint(*series, {static_cast<double>(series->Points.size()), y, false});
}

void TChartPanel::AddPoint(int curve, double x, double y) {
    if (TSeries* series = curveSeries(curve))
        appendPoint(*series, {x, y, false});
}

void TChartPanel::AddCompanionPoint(int curve, double x, double y) {
    if (TSeries* series = companionSeries(curve))
        appendPoint(*series, {x, y, false});
}

// The y of a gap point is stored but neither drawn nor counted by GetSeriesMinY and GetSeriesMaxY.
void TChartPanel::AddGapPoint(int curve, double x, double y) {
    if (TSeries* series = curveSeries(curve))
        appendPoint(*series, {x, y, true});
}

double TChartPanel::GetSeriesMinY(int curve) const {
    const TSeries* series = curveSeries(curve);
    // Starting at infinity lets the first usable value win. If it is still infinite at the end,
    // the curve is unknown or has no usable value, and the result is 0. GetSeriesMaxY works the
    // same way from minus infinity.
    double result = std::numeric_limits<double>::infinity();
    if (series) {
        for (const TSeriesPoint& point : series->Points)
            if (!point.Gap && std::isfinite(point.Y))
                result = std::min(result, point.Y);
    }
    return std::isfinite(result) ? result : 0.0;
}

double TChartPanel::GetSeriesMaxY(int curve) const {
    const TSeries* series = curveSeries(curve);
    double result = -std::numeric_limits<double>::infinity();
    if (series) {
        for (const TSeriesPoint& point : series->Points)
            if (!point.Gap && std::isfinite(point.Y))
                result = std::max(result, point.Y);
    }
    return std::isfinite(result) ? result : 0.0;
}

bool TChartPanel::IsSeriesOutOfView(int curve) const {
    // True as soon as any part of the curve leaves the left axis: values from 5 to 120 on an axis
    // from 0 to 100 count as out of view.
    return GetLeftAxisMin() > GetSeriesMinY(curve) || GetLeftAxisMax() < GetSeriesMaxY(curve);
}

void TChartPanel::SetSeriesTitle(int curve, const QString& text) {
    if (TSeries* series = curveSeries(curve)) {
        series->Graph->setName(text);
        // A new text can change the widest entry and so the number of columns, which the replot
        // works out again.
        rebuildLegend();
    }
}

TColor TChartPanel::GetSeriesColor(int curve) const {
    const TSeries* series = curveSeries(curve);
    // An unknown curve gives 0, which is also the number for black.
    return series ? series->Colour : 0;
}

void TChartPanel::SetSeriesColor(int curve, TColor colour) {
    if (TSeries* series = curveSeries(curve)) {
        series->Colour = colour;
        applySeriesPen(*series);
        Redraw();
    }
}

// The first colour goes to curve 1. With fewer colours than curves the remaining ones keep theirs,
// extra colours are ignored, and companions are not touched. The chart is redrawn once for all.
void TChartPanel::SetSeriesColors(std::span<const TColor> colours) {
    const std::size_t count = std::min<std::size_t>(colours.size(), CurveCount);
    for (std::size_t i = 0; i < count; ++i) {
        series_[i].Colour = colours[i];
        applySeriesPen(series_[i]);
    }
    Redraw();
}
