/*
 * Decides which range, scale, ticker and margin each of the chart's three axes gets. Range
 * requests meet in setRange, which refuses or repairs unusable ends before the plotting library
 * sees them; only the rectangle zoom goes to the library directly. A scale change has to come
 * before the range meant for it, because setRange judges the ends by the scale in force. Zoom
 * steps are kept as whole views of the three axes, beside the view and the automatic flag from
 * before the first step. The last part gives stacked charts one common left margin after each
 * layout.
 */
#include <qcustomplot.h>

#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/valuehelpers.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartpanel_parts.h"

namespace {

// Room for the 40-pixel scale and tools images at the chart's left edge.
constexpr int LeftImageStrip = 42;

// Integer division rounds down: 4 percent of 620 pixels gives 24.
int percentOf(int size, int percent) {
    return size * percent / 100;
}

}  // namespace

QCPAxis* TChartPanel::axisOf(TChartAxis axis) const {
    switch (axis) {
        case TChartAxis::Bottom:
            return Chart->xAxis;
        case TChartAxis::Left:
            return Chart->yAxis;
        case TChartAxis::Right:
            break;
    }
    return Chart->yAxis2;
}

// Silently keeps the old range when an end is not finite, or when the lower end is not positive on
// a logarithmic axis. Callers therefore cannot assume that the range they passed is the one now in
// force.
void TChartPanel::setRange(QCPAxis* axis, double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    if (min > max)
        std::swap(min, max);
    const bool logarithmic = axis->scaleType() == QCPAxis::stLogarithmic;
    if (logarithmic && min <= 0.0)
        return;
    // A constant curve or equal ends must not leave an axis without span.
    if (!(max > min)) {
        // Equal ends of 5 become 5 to 50 on a logarithmic axis. On a linear one 80 becomes 76 to
        // 84, and 0, which has no size to take five percent of, becomes -1 to 1.
        if (logarithmic) {
            max = min * 10.0;
        } else {
            const double half = min == 0.0 ? 1.0 : std::fabs(min) * 0.05;
            min -= half;
            max += half;
        }
    }
    axis->setRange(min, max);
}

// The library does not choose a new ticker when the scale type changes, so both are replaced
// together here.
void TChartPanel::setScaleKind(QCPAxis* axis, bool logarithmic) {
    const QString pattern = axis == Chart->xAxis ? QStringLiteral("#,##0") : DefaultValueFormat;
    if (logarithmic)
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new TChartLogTicker(pattern, axis)));
    else
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new TChartTicker(pattern, 4, axis)));
    axis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
}

// The minimum span does not touch the range set here. It is only kept for widenLeftRange, which
// applies it when automatic scaling is switched off.
void TChartPanel::SetupLeftAxis(const QString& title, bool logarithmic, double min, double max,
                                double minimumSpan) {
    SetupAxis(TChartAxis::Left, title, logarithmic, min, max);
    LeftMinSpan = minimumSpan;
}

void TChartPanel::SetupBottomAxis(const QString& title, bool logarithmic, double min, double max) {
    SetupAxis(TChartAxis::Bottom, title, logarithmic, min, max);
}

// The scale is set before the range: SetAxisRange rounds to decades by the scale it finds, and a
// negative minimum meant for a linear axis would be refused while the axis was still logarithmic.
void TChartPanel::SetupAxis(TChartAxis axis, const QString& title, bool logarithmic, double min, double max) {
    axisOf(axis)->setVisible(true);
    SetAxisTitle(axis, title);
    SetAxisLogarithmic(axis, logarithmic);
    SetAxisRange(axis, min, max);
}

// On a logarithmic axis 20 to 20000 becomes 10 to 100000; a linear axis takes the ends as given.
void TChartPanel::SetAxisRange(TChartAxis axis, double min, double max) {
    QCPAxis* target = axisOf(axis);
    if (target->scaleType() == QCPAxis::stLogarithmic)
        setRange(target, DecadeBelow(min), DecadeAbove(max));
    else
        setRange(target, min, max);
    Redraw();
}

void TChartPanel::SetLeftAxisRange(double min, double max) {
    SetAxisRange(TChartAxis::Left, min, max);
}

void TChartPanel::SetBottomAxisRange(double min, double max) {
    SetAxisRange(TChartAxis::Bottom, min, max);
    // The ends are remembered as passed, not as rounded to decades or repaired by setRange.
    FullBottomMin = min;
    FullBottomMax = max;
}

void TChartPanel::SetAxisLogarithmic(TChartAxis axis, bool on) {
    QCPAxis* target = axisOf(axis);
    // The range must be positive before the scale turns logarithmic, so the ends are lifted first:
    // -5 to 100 becomes 0.001 to 100, and -5 to -1 becomes 0.001 to 0.01.
    if (on) {
        const QCPRange range = target->range();
        setRange(target, std::max(range.lower, 0.001), std::max(range.upper, 0.01));
    }
    setScaleKind(target, on);
    target->grid()->setSubGridVisible(on);
    feedAllGraphs();
    Redraw();
}

void TChartPanel::SetLeftAxisLog(bool on) {
    SetAxisLogarithmic(TChartAxis::Left, on);
}

void TChartPanel::SetBottomAxisLog(bool on) {
    SetAxisLogarithmic(TChartAxis::Bottom, on);
}

// Calls setRange directly, past the decade rounding of SetAxisRange, so that stored ends come back
// unchanged. If setRange refuses them, the range lifted to positive values beforehand stays.
void TChartPanel::RestoreLeftAxis(const TChartPara& para) {
    QCPAxis* axis = Chart->yAxis;
    const bool leftLog = para.LeftLog != 0;
    if (leftLog) {
        const QCPRange range = axis->range();
        setRange(axis, std::max(range.lower, 0.001), std::max(range.upper, 0.01));
    }
    setScaleKind(axis, leftLog);
    setRange(axis, para.LeftMin, para.LeftMax);
    feedAllGraphs();
    Redraw();
}

void TChartPanel::RestoreBottomAxis(const TChartPara& para, double fullMin, double fullMax) {
    setScaleKind(Chart->xAxis, para.BottomLog != 0);
    setRange(Chart->xAxis, para.BottomMin, para.BottomMax);
    FullBottomMin = fullMin;
    FullBottomMax = fullMax;
    feedAllGraphs();
    Redraw();
}

// Fits the left axis to the data held by the graphs of active series on that axis; series on the
// right axis do not count. Values that are not finite are passed over.
void TChartPanel::applyAutomaticRange() {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const TSeries& series : series_) {
        if (!series.Active || series.Graph->valueAxis() != Chart->yAxis)
            continue;
        for (const QCPGraphData& data : *series.Graph->data()) {
            if (std::isfinite(data.value)) {
                low = std::min(low, data.value);
                high = std::max(high, data.value);
            }
        }
    }
    // With no usable value low is still plus infinity and high minus infinity, so the test fails
    // and the axis keeps its range.
    if (low <= high)
        setRange(Chart->yAxis, low, high);
}

// Does nothing when the state is unchanged. Switching on only sets the flag, hides the scale
// images and asks for a redraw; switching off fits the range once more and then widens it.
void TChartPanel::SetLeftAxisAutomatic(bool on) {
    if (leftAutomatic_ == on)
        return;
    leftAutomatic_ = on;
    const bool imagesShown = !on && ScaleButtonsShown;
    for (QToolButton* image : {ImgScHH, ImgScHL, ImgScLH, ImgScLL})
        image->setVisible(imagesShown);
    if (!on) {
        // What the automatic scaling gives now stays, with head room.
        applyAutomaticRange();
        widenLeftRange();
    }
    Redraw();
}

// With a minimum span of 50, a linear range of 60 to 80 first grows to 58.95 to 81. That leaves
// 27.95 missing, hence 14 rounds and a final range of 44.95 to 95. The minimum span is not applied
// to a logarithmic axis.
void TChartPanel::widenLeftRange() {
    RaiseLeftAxisMax();
    LowerLeftAxisMin();
    if (IsLeftAxisLog() || !std::isfinite(LeftMinSpan))
        return;
    // Both ends move out by 1 per round until the span is reached.
    const QCPRange range = Chart->yAxis->range();
    const double missing = LeftMinSpan - range.size();
    if (missing > 0.0) {
        const double rounds = std::ceil(missing / 2.0);
        setRange(Chart->yAxis, range.lower - rounds, range.upper + rounds);
    }
    Redraw();
}

// Passing through both states forces one fit and leaves the axis fixed. From a fixed axis the
// second call alone would return early; from an automatic one the first call does nothing and the
// second does the work.
void TChartPanel::AutoScaleLeftAxis() {
    if (CountVisibleSeries() == 0)
        return;
    SetLeftAxisAutomatic(true);
    SetLeftAxisAutomatic(false);
}

void TChartPanel::SetAxisTitle(TChartAxis axis, const QString& text) {
    axisOf(axis)->setLabel(text);
    Redraw();
}

void TChartPanel::SetLeftAxisTitle(const QString& text) {
    SetAxisTitle(TChartAxis::Left, text);
}

void TChartPanel::SetBottomAxisTitle(const QString& text) {
    SetAxisTitle(TChartAxis::Bottom, text);
}

void TChartPanel::ShowRightAxis(bool on) {
    Chart->yAxis2->setVisible(on);
    rightMarginPercent_ = on ? 1 : 4;
    Redraw();
}

// Moves the curve and its companion together. The value axis chosen here also decides whether they
// count in applyAutomaticRange.
void TChartPanel::UseLeftAxis(int curve) {
    for (TSeries* series : {curveSeries(curve), companionSeries(curve)}) {
        if (series) {
            series->Graph->setValueAxis(Chart->yAxis);
            feedGraph(*series);
        }
    }
    Redraw();
}

void TChartPanel::UseRightAxis(int curve) {
    for (TSeries* series : {curveSeries(curve), companionSeries(curve)}) {
        if (series) {
            series->Graph->setValueAxis(Chart->yAxis2);
            feedGraph(*series);
        }
    }
    Redraw();
}

void TChartPanel::SetTopMargin(int value) {
    topMarginPercent_ = value;
    Redraw();
}

void TChartPanel::applyMargins() {
    // The panel's size: a panel not shown yet has not passed it on to its chart.
    const int width = this->width();
    const int height = this->height();
    Chart->plotLayout()->setMargins(QMargins(percentOf(width, leftMarginPercent_),
                                             percentOf(height, topMarginPercent_),
                                             percentOf(width, rightMarginPercent_), percentOf(height, 2)));
    // The padding becomes part of the left margin the library works out for the axis, so
    // NaturalLeftMargin includes the image strip.
    Chart->yAxis->setPadding(ScaleButtonsShown || toolsButtonShown_ ? LeftImageStrip : 0);
}

bool TChartPanel::IsLeftAxisLog() const {
    return Chart->yAxis->scaleType() == QCPAxis::stLogarithmic;
}

bool TChartPanel::IsBottomAxisLog() const {
    return Chart->xAxis->scaleType() == QCPAxis::stLogarithmic;
}

double TChartPanel::GetLeftAxisMin() const {
    return Chart->yAxis->range().lower;
}

double TChartPanel::GetLeftAxisMax() const {
    return Chart->yAxis->range().upper;
}

double TChartPanel::GetBottomAxisMin() const {
    return Chart->xAxis->range().lower;
}

double TChartPanel::GetBottomAxisMax() const {
    return Chart->xAxis->range().upper;
}

double TChartPanel::GetRightAxisMin() const {
    return Chart->yAxis2->range().lower;
}

double TChartPanel::GetRightAxisMax() const {
    return Chart->yAxis2->range().upper;
}

// On a logarithmic axis the shift is taken from the exponents, so the number of decades stays the
// same: 10 to 1000 moves up to about 40 to 3981. A linear 0 to 100 moves to 30 to 130.
void TChartPanel::ShiftAxis(TChartAxis axis, int direction) {
    QCPAxis* target = axisOf(axis);
    const QCPRange range = target->range();
    if (target->scaleType() == QCPAxis::stLogarithmic) {
        const double low = std::log10(range.lower), high = std::log10(range.upper);
        const double d = direction * 0.3 * (high - low);
        setRange(target, std::pow(10.0, low + d), std::pow(10.0, high + d));
    } else {
        const double d = direction * 0.3 * range.size();
        setRange(target, range.lower + d, range.upper + d);
    }
    Redraw();
}

// A maximum already on a decade still moves a full one, 100 to 1000, while 85 goes to 100. Linear
// steps are 5 percent of the present span, so raising and then lowering does not return exactly:
// 100 goes to 105, then to 99.75 above a minimum of 0.
void TChartPanel::RaiseLeftAxisMax() {
    const QCPRange range = Chart->yAxis->range();
    if (!IsLeftAxisLog())
        setRange(Chart->yAxis, range.lower, range.upper + 0.05 * range.size());
    else if (range.upper > 0.0)
        setRange(Chart->yAxis, range.lower, std::pow(10.0, std::floor(std::log10(range.upper)) + 1.0));
    Redraw();
}

// The logarithmic step needs more than one decade of span. The new maximum is at least a tenth of
// the old one and so stays above the minimum.
void TChartPanel::LowerLeftAxisMax() {
    const QCPRange range = Chart->yAxis->range();
    if (!IsLeftAxisLog())
        setRange(Chart->yAxis, range.lower, range.upper - 0.05 * range.size());
    else if (range.upper > 10.0 * range.lower && range.upper > 0.0)
        setRange(Chart->yAxis, range.lower, std::pow(10.0, std::ceil(std::log10(range.upper)) - 1.0));
    Redraw();
}

void TChartPanel::RaiseLeftAxisMin() {
    const QCPRange range = Chart->yAxis->range();
    if (!IsLeftAxisLog())
        setRange(Chart->yAxis, range.lower + 0.05 * range.size(), range.upper);
    else if (range.upper > 10.0 * range.lower && range.lower > 0.0)
        setRange(Chart->yAxis, std::pow(10.0, std::floor(std::log10(range.lower)) + 1.0), range.upper);
    Redraw();
}

void TChartPanel::LowerLeftAxisMin() {
    const QCPRange range = Chart->yAxis->range();
    if (!IsLeftAxisLog())
        setRange(Chart->yAxis, range.lower - 0.05 * range.size(), range.upper);
    else if (range.lower > 0.0)
        setRange(Chart->yAxis, std::pow(10.0, std::ceil(std::log10(range.lower)) - 1.0), range.upper);
    Redraw();
}

// Zoom.

TZoomValue TChartPanel::currentView() const {
    // The values are matched by position, so their order must follow the fields of TZoomValue.
    return {GetBottomAxisMin(), GetBottomAxisMax(), GetLeftAxisMin(),
            GetLeftAxisMax(),   GetRightAxisMin(),  GetRightAxisMax()};
}

void TChartPanel::applyView(const TZoomValue& view) {
    setRange(Chart->xAxis, view.BottomMin, view.BottomMax);
    setRange(Chart->yAxis, view.LeftMin, view.LeftMax);
    setRange(Chart->yAxis2, view.RightMin, view.RightMax);
}

void TChartPanel::ChartZoom(const QRect& rect, QMouseEvent* event) {
    // The rectangle keeps the direction of the drag, so its top left corner is where the drag
    // began; drags begun outside the plot area are ignored.
    if (event->button() != Qt::LeftButton || !Chart->axisRect()->rect().contains(rect.topLeft()))
        return;
    // Dragging towards the left is the chart's gesture for the full view.
    if (rect.right() < rect.left()) {
        UndoZoom();
        return;
    }
    // Must run before the automatic flag is cleared below, or UndoZoom could not bring automatic
    // scaling back.
    if (zoomHistory_.empty()) {
        fullView_ = currentView();
        fullViewAutomatic_ = leftAutomatic_;
    }
    // Cleared directly, because SetLeftAxisAutomatic would also refit and widen the axis.
    leftAutomatic_ = false;
    Chart->axisRect()->zoom(QRectF(rect.normalized()));
    zoomHistory_.push_back(currentView());
    setZoomedState(true);
    Redraw();
}

// The last entry is the view reached by the latest zoom, so it is dropped and the one before it
// applied. With a single entry the step back is the full view, which is not in the history.
void TChartPanel::ZoomBack() {
    if (zoomHistory_.empty())
        return;
    if (zoomHistory_.size() == 1) {
        UndoZoom();
        return;
    }
    zoomHistory_.pop_back();
    applyView(zoomHistory_.back());
    Redraw();
}

void TChartPanel::UndoZoom() {
    // Without a history the saved full view is unset or left from an earlier zoom, so the ranges
    // stay as they are and only the buttons are reset.
    if (!zoomHistory_.empty()) {
        applyView(fullView_);
        leftAutomatic_ = fullViewAutomatic_;
    }
    ChartUndoZoom();
    Redraw();
}

void TChartPanel::ChartUndoZoom() {
    zoomHistory_.clear();
    setZoomedState(false);
}

void TChartPanel::setZoomedState(bool zoomed) {
    for (QToolButton* image : {ImgScHH, ImgScHL, ImgScLH, ImgScLL})
        image->setVisible(!zoomed && ScaleButtonsShown);
    sbtnAutoScale->setEnabled(!zoomed);
    sbtnFreRange->setEnabled(!zoomed);
    for (QToolButton* button : {sbtnZoomBack, sbtnZoomOff, sbtnArrowOn, sbtnArrowOff})
        button->setEnabled(zoomed);
    // Leaving the zoomed state hides the move buttons; entering it does not show them.
    if (!zoomed) {
        for (QToolButton* button : moveButtons_)
            button->setVisible(false);
    }
}

// Measures by trial: the left minimum is set to 0, ticks and margins are worked out again, and the
// result is read. Otherwise a margin given by an earlier alignment would count as needed and the
// group could never become narrower. The second margin pass puts the chart's real margins back.
int TChartPanel::NaturalLeftMargin() {
    QCPAxisRect* rect = Chart->axisRect();
    const QMargins given = rect->minimumMargins();
    rect->setMinimumMargins(QMargins(0, given.top(), given.right(), given.bottom()));
    rect->update(QCPLayoutElement::upPreparation);
    rect->update(QCPLayoutElement::upMargins);
    const int natural = rect->margins().left();
    rect->setMinimumMargins(given);
    rect->update(QCPLayoutElement::upMargins);
    return natural;
}

// The list must hold no null pointers. Each chart keeps the whole group, itself included, through
// pointers that turn null when a chart is destroyed.
void TChartPanel::AlignLeftAxes(const std::vector<TChartPanel*>& charts) {
    for (TChartPanel* chart : charts) {
        chart->alignedCharts_.assign(charts.begin(), charts.end());
        connect(chart->Chart, &QCustomPlot::afterLayout, chart, &TChartPanel::alignLeftAxes);
    }
}

// Runs inside this chart's replot, between its layout and its drawing: this chart is laid out
// again at once; another whose margin changed replots on its own.
void TChartPanel::alignLeftAxes() {
    // Shared by all charts, so a layout set off while one chart is aligning the group does not
    // start a second alignment.
    static bool aligning = false;
    if (aligning)
        return;
    aligning = true;
    // Only the charts on show: a hidden one lines up when it is shown and laid out.
    std::vector<TChartPanel*> shown;
    for (TChartPanel* chart : alignedCharts_)
        if (chart && chart->isVisible())
            shown.push_back(chart);
    // Charts needing 48, 61 and 55 pixels all get 61.
    int margin = 0;
    for (TChartPanel* chart : shown)
        margin = std::max(margin, chart->NaturalLeftMargin());
    for (TChartPanel* chart : shown) {
        QCPAxisRect* rect = chart->Chart->axisRect();
        QMargins given = rect->minimumMargins();
        // Skipping charts that already have the margin also lets the process settle: a chart
        // redrawn from here runs this again, finds equal margins and asks for nothing more.
        if (given.left() == margin)
            continue;
        given.setLeft(margin);
        rect->setMinimumMargins(given);
        if (chart == this) {
            Chart->plotLayout()->update(QCPLayoutElement::upMargins);
            Chart->plotLayout()->update(QCPLayoutElement::upLayout);
        } else {
            chart->Chart->DrawSoon();
        }
    }
    aligning = false;
}
