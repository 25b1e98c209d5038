/*
 * Draws value labels at the curves' points and turns mouse events on the chart into actions. A
 * press stores its position; the release is measured against it and leads to the legend or the
 * curve under the mouse, while a right button release goes to ChartMouseUp. A double click hides
 * the marks, undoes the zoom and sets a flag that swallows the next release. While marks are
 * visible, clicking a labelled curve changes its decimals instead of asking for a colour.
 */
#include <qcustomplot.h>

#include <QFrame>
#include <QMouseEvent>

#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartpanel_parts.h"

namespace {

// Mouse travel up to which a press and release count as a click (as the chart itself counts).
constexpr int ClickTolerance = 3;

}  // namespace

void TChartPanel::ShowMarks(bool on) {
    marksVisible_ = on;
    Redraw();
}

void TChartPanel::SetMarksStyle(int style) {
    marksStyle_ = style;
    Redraw();
}

void TChartPanel::CycleValueFormatDecimals(int curve) {
    if (TSeries* series = curveSeries(curve)) {
        // Adds one optional decimal, so 0.## becomes 0.###; past six it starts over with none.
        series->ValueFormat = CycledValueFormat(series->ValueFormat);
        Redraw();
    }
}

void TChartPanel::drawValueMarks(QCPPainter& painter) {
    if (!marksVisible_)
        return;
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const QRect plotArea = Chart->axisRect()->rect();
    const QColor background = ToQColor(ColorSchemes[static_cast<std::size_t>(scheme_)].Background);
    for (int curve = 1; curve <= CurveCount; ++curve) {
        const TSeries& series = *curveSeries(curve);
        if (!series.Active)
            continue;
        const QColor colour = ToQColor(series.Colour);
        QRect previous;
        // The graph holds what can be drawn; gaps are NaN there.
        for (const QCPGraphData& data : *series.Graph->data()) {
            if (std::isnan(data.value))
                continue;
            const QPointF at = series.Graph->coordsToPixels(data.key, data.value);
            if (!plotArea.contains(at.toPoint()))
                continue;
            const QString text =
                FormatChartNumber(marksStyle_ == 8 ? data.key : data.value, series.ValueFormat);
            // For a point at y = 50 and a box 14 high the top is 50 - 8 - 14 = 28; were that above
            // the plot, the box would go 8 pixels below the point.
            const QRect box = MarkLabelBox(QSize(metrics.horizontalAdvance(text) + 6, metrics.height() + 2),
                                           at.toPoint(), plotArea);
            // Marks that would cover the one before are left out, so the rest stay readable.
            if (!previous.isNull() && box.intersects(previous))
                continue;
            painter.setPen(QPen(colour, 1));
            // The stem meets the box's near edge, whether the box is above the point or below it.
            painter.drawLine(QPointF(at.x(), at.y()), QPointF(at.x(), box.bottom() < at.y() ? box.bottom() : box.top()));
            painter.setBrush(background);
            painter.drawRect(box);
            painter.drawText(box, Qt::AlignCenter, text);
            // Only drawn boxes are remembered, so a mark that was left out does not push out the
            // next one. Each curve starts afresh, without regard to other curves' labels.
            previous = box;
        }
    }
}

void TChartPanel::ChartMousePress(QMouseEvent* event) {
    pressPos_ = event->position().toPoint();
    pnTools->hide();
}

void TChartPanel::ChartMouseRelease(QMouseEvent* event) {
    if (ignoreNextRelease_) {
        ignoreNextRelease_ = false;
        return;
    }
    if (event->button() == Qt::RightButton) {
        ChartMouseUp();
        return;
    }
    // Travel is across plus down: 2 and 1 pixels still make a click, 2 and 2 do not.
    if (event->button() != Qt::LeftButton ||
        (event->position().toPoint() - pressPos_).manhattanLength() > ClickTolerance)
        return;
    // Tested before the curves, so a click on the legend does not pick a curve beneath it.
    if (Chart->legend->visible() && Chart->legend->outerRect().contains(event->position().toPoint())) {
        ChartClickLegend(event->position().toPoint());
        return;
    }
    if (auto* graph = qobject_cast<QCPGraph*>(Chart->plottableAt(event->position().toPoint())))
        ChartClickSeries(graph);
}

void TChartPanel::ChartDblClick() {
    // The release that ends a double click is no click of its own.
    ignoreNextRelease_ = true;
    ShowMarks(false);
    UndoZoom();
}

void TChartPanel::ChartClickSeries(QCPGraph* graph) {
    for (int i = 0; i < 2 * CurveCount; ++i) {
        if (series_[static_cast<std::size_t>(i)].Graph != graph)
            continue;
        // drawValueMarks labels none of the entries from CurveCount on, so a click on those can
        // only ask for a colour.
        if (i < CurveCount && marksVisible_)
            CycleValueFormatDecimals(i + 1);
        else if (ColorClickEnabled)
            BroadcastMessage(WM_CHART_COLOR, kAskMeasurementColor, 0);
        return;
    }
}

void TChartPanel::ChartClickLegend(const QPoint& position) {
    QCPLegend* legend = Chart->legend;
    const int entry = LegendEntryAt(legend->outerRect(), legend->columnCount(), legend->rowCount(), position);
    if (entry <= 0 || entry > CountVisibleSeries())
        return;
    int seen = 0;
    for (int curve = 1; curve <= CurveCount; ++curve) {
        // Counts visible curves only: with 1, 3 and 4 visible, entry 2 is curve 3. This relies on
        // the legend listing them in curve order.
        if (IsSeriesVisible(curve) && ++seen == entry) {
            BroadcastMessage(WM_CHART_COLOR, kLegendClicked, static_cast<uint32_t>(curve));
            return;
        }
    }
}
