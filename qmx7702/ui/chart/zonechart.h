#pragma once
// A small chart of filled zones under a step outline and single named points, for results that are
// judged against banded limits. It hides the charting library from its users.
#include <QWidget>
#include <vector>

#include "ui/chart/chartcolors.h"

class QCPGraph;
class TChartPlot;

class TZoneChart : public QWidget {
    Q_OBJECT
  public:
    explicit TZoneChart(QWidget* parent = nullptr);

    // The bottom axis is logarithmic and hidden; the left axis linear.
    void SetBottomRange(double minimum, double maximum);
    void SetLeftRange(double minimum, double maximum);
    // A zone filled from the left axis's minimum up to heights[i] between edges[i] and edges[i + 1];
    // zones added later are drawn over earlier ones.
    void AddZone(const QString& name, TColor colour, const std::vector<double>& edges,
                 const std::vector<double>& heights);
    void AddPoint(const QString& name, double x, double y);
    void Replot();

    double LeftMinimum() const;
    double LeftMaximum() const;
    // Names of the zones and points, in drawing order.
    QStringList SeriesNames() const;
    // The zone's height per band; empty when no zone has that name.
    std::vector<double> ZoneHeights(const QString& name) const;
    // NaN when no point has that name.
    double PointY(const QString& name) const;

  private:
    void resetFloor();

    TChartPlot* plot_;
    QCPGraph* floor_;
};
