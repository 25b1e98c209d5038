/*
 * Draws filled step zones and single points as graphs of one plot. The invisible graph floor_ runs
 * along the left axis's minimum and every zone is filled down to it, so a change of either range
 * moves the floor and all zones follow. The line style tells the kinds apart: lsStepLeft for a
 * zone, lsNone for a point, and the methods that read values back by name rely on it. Added data
 * and new ranges are drawn when Replot is called.
 */
#include "ui/chart/zonechart.h"

#include <qcustomplot.h>

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/chart/chartpanel_parts.h"

TZoneChart::TZoneChart(QWidget* parent) : QWidget(parent), plot_(new TChartPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->xAxis->setScaleType(QCPAxis::stLogarithmic);
    plot_->xAxis->setVisible(false);
    // Its values read in the language's number format, as the chart panel's do.
    plot_->yAxis->setTicker(
        QSharedPointer<QCPAxisTicker>(new TChartTicker(DefaultValueFormat, 4, plot_->yAxis)));
    plot_->legend->setVisible(false);
    // The floor is made first, since AddZone passes it to each zone; the plot owns it like the
    // other graphs.
    floor_ = plot_->addGraph();
    floor_->setPen(Qt::NoPen);
    floor_->setLineStyle(QCPGraph::lsStepLeft);
}

// The axis is logarithmic, so both ends must be above zero.
void TZoneChart::SetBottomRange(double minimum, double maximum) {
    plot_->xAxis->setRange(minimum, maximum);
    resetFloor();
}

void TZoneChart::SetLeftRange(double minimum, double maximum) {
    plot_->yAxis->setRange(minimum, maximum);
    resetFloor();
}

// The zones are filled down to the axis, wherever it starts.
void TZoneChart::resetFloor() {
    // The old points must go first, or the floor would still pass through the former minimum.
    floor_->data()->clear();
    floor_->addData(plot_->xAxis->range().lower, plot_->yAxis->range().lower);
    floor_->addData(plot_->xAxis->range().upper, plot_->yAxis->range().lower);
}

void TZoneChart::AddZone(const QString& name, TColor colour, const std::vector<double>& edges,
                         const std::vector<double>& heights) {
    QCPGraph* zone = plot_->addGraph();
    zone->setName(name);
    zone->setLineStyle(QCPGraph::lsStepLeft);
    zone->setPen(Qt::NoPen);
    zone->setBrush(ToQColor(colour));
    zone->setChannelFillGraph(floor_);
    // Each band needs two edges, so surplus heights are ignored. With edges 20, 200, 2000 and
    // heights 5, 3 this adds (20, 5) and (200, 3).
    for (std::size_t i = 0; i + 1 < edges.size() && i < heights.size(); ++i)
        zone->addData(edges[i], heights[i]);
    // A step holds its height only up to the next point, so the last band needs a closing point:
    // here (2000, 3), from index min(2, 3 - 1) - 1 = 1. If there are fewer heights than bands, the
    // last height runs on to the final edge.
    if (!edges.empty() && !heights.empty())
        zone->addData(edges.back(), heights[std::min(heights.size(), edges.size() - 1) - 1]);
}

void TZoneChart::AddPoint(const QString& name, double x, double y) {
    QCPGraph* point = plot_->addGraph();
    point->setName(name);
    point->setLineStyle(QCPGraph::lsNone);
    point->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::black, Qt::black, 8));
    point->addData(x, y);
}

void TZoneChart::Replot() {
    plot_->Draw();
}

double TZoneChart::LeftMinimum() const {
    return plot_->yAxis->range().lower;
}

double TZoneChart::LeftMaximum() const {
    return plot_->yAxis->range().upper;
}

QStringList TZoneChart::SeriesNames() const {
    QStringList names;
    // The floor is a graph too, but it is no series of the caller's.
    for (int i = 0; i < plot_->graphCount(); ++i)
        if (plot_->graph(i) != floor_)
            names << plot_->graph(i)->name();
    return names;
}

double TZoneChart::PointY(const QString& name) const {
    for (int i = 0; i < plot_->graphCount(); ++i) {
        const QCPGraph* graph = plot_->graph(i);
        // The line style check passes over a zone that has the same name as the point. The first
        // match wins.
        if (graph->name() == name && graph->lineStyle() == QCPGraph::lsNone && !graph->data()->isEmpty())
            return graph->data()->begin()->value;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> TZoneChart::ZoneHeights(const QString& name) const {
    std::vector<double> heights;
    for (int i = 0; i < plot_->graphCount(); ++i) {
        const QCPGraph* graph = plot_->graph(i);
        if (graph == floor_ || graph->name() != name || graph->lineStyle() != QCPGraph::lsStepLeft)
            continue;
        // The container keeps its points sorted by x, so the heights come out from the lowest band
        // to the highest: 5, 3, 3 in the example of AddZone, and 5, 3 without the closing point.
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            heights.push_back(it->value);
        if (!heights.empty())
            heights.pop_back();  // the closing point repeats the last band
    }
    return heights;
}
