/*
 * Sets up a measurement's five charts from one table and spreads each data point over them, one
 * quantity per chart against the same frequency. A stored series is drawn by clearing curve 1 and
 * passing its points one by one to the function that plots a single point. Difference curves and
 * the scaling during a live run work on one chart at a time. The splitter at the end remembers the
 * phase chart's share of the height and applies it again after resizing or showing.
 */
#include "ui/measurement/measurementcharts.h"

#include <algorithm>
#include <cmath>

#include "core/base/messages.h"
#include "core/document/datapoint.h"
#include "core/document/dataseries.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"

namespace {

struct TChartSetup {
    const std::string* LeftTitle;  // read when drawn: the language file replaces it at start
    bool LeftLog;
    double LeftMin, LeftMax, MinimumSpan;
};

// Rows are found by position and must keep the order of TMeasurementCharts.
constexpr TChartSetup ChartSetups[] = {
    {&StrAxisMagnitude, false, -20.0, 0.0, 10.0},  {&StrAxisImpedance, true, 1.0, 1000.0, 1.0},
    {&StrAxisAdmittance, true, 1.0, 100.0, 0.1},   {&StrAxisRatio, true, 1.0, 100.0, 1.0},
    {&StrAxisPhase, false, -180.0, 180.0, 0.0},
};

}  // namespace

void SetupDisplayAxes(TChartPanel& chart, std::size_t index) {
    const TChartSetup& setup = ChartSetups[index];
    chart.SetupLeftAxis(QString::fromStdString(*setup.LeftTitle), setup.LeftLog, setup.LeftMin, setup.LeftMax,
                        setup.MinimumSpan);
    chart.SetupBottomAxis(QString::fromStdString(StrAxisFrequency), true, 10.0, 5000000.0);
}

bool IsDisplayLeftLog(std::size_t index) {
    return ChartSetups[index].LeftLog;
}

void SetupMeasurementCharts(const TMeasurementCharts& charts) {
    for (std::size_t i = 0; i < charts.size(); ++i) {
        TChartPanel& chart = *charts[i];
        chart.Initialize(true, false, false, false, false, false, IsDisplayLeftLog(i), true);
        SetupDisplayAxes(chart, i);
        chart.SetCurveSeriesVisible(1, true);
    }
    ApplyMeasurementChartColors(charts, true);
}

void ApplyMeasurementChartColors(const TMeasurementCharts& charts, bool withScheme) {
    for (TChartPanel* chart : charts) {
        // The scheme comes first, so the measurement colour is the last one set for curve 1.
        if (withScheme)
            chart->ApplyColorScheme(ChartBackground);
        chart->SetSeriesColor(1, MeasurementCurveColor);
    }
}

void PlotMeasurementPoint(const TMeasurementCharts& charts, const TData& point, int curve) {
    const double f = point.Frequency;
    charts[0]->AddPoint(curve, f, point.ProcessedMagnitude);
    charts[1]->AddPoint(curve, f, point.Impedance);
    // NaN marks a missing admittance and breaks the line. Other values are drawn times 1000, so
    // 0.005 appears as 5.
    if (std::isnan(point.Admittance))
        charts[2]->AddGapPoint(curve, f, 0.0);
    else
        charts[2]->AddPoint(curve, f, point.Admittance * 1000.0);
    charts[3]->AddPoint(curve, f, point.Ratio);
    charts[PhaseChart]->AddPoint(curve, f, point.ProcessedPhase);
}

void PlotDifferencePoint(TChartPanel& chart, int curve, double frequency, double value, double factor,
                         bool limited, double limit) {
    if (!std::isfinite(value)) {
        chart.AddGapPoint(curve, frequency, 0.0);
        return;
    }
    const double drawn = value * factor;
    if (!limited) {
        chart.AddPoint(curve, frequency, drawn);
        return;
    }
    chart.AddCompanionPoint(curve, frequency, drawn);
    // The limit is compared with the unscaled value. With factor 1000 and limit 0.003, a value of
    // 0.004 draws both curves at 4, while -0.002 draws only the companion, at -2. A value equal to
    // the limit is a gap as well.
    if (std::fabs(value) > limit)
        chart.AddPoint(curve, frequency, drawn);
    else
        chart.AddGapPoint(curve, frequency, drawn);
}

void PlotMeasurementSeries(const TMeasurementCharts& charts, const TDataSeries& series) {
    // Clearing first keeps a repeated call from drawing the points twice.
    for (TChartPanel* chart : charts)
        chart->ClearSeries(1);
    for (std::int32_t i = 0; i < series.GetCount(); ++i)
        PlotMeasurementPoint(charts, *series.GetPoint(i));
}

void LiveScaleCheck(TChartPanel& chart, int curve, std::uint8_t& tag) {
    if (tag != 1 || !chart.isVisible())
        return;
    // The first check finds the axis automatic and freezes its range. A later one that finds the
    // curve out of view makes it automatic again and clears the tag, which ends the checks. A
    // hidden chart keeps its tag.
    if (chart.IsLeftAxisAutomatic()) {
        chart.SetLeftAxisAutomatic(false);
    } else if (chart.IsSeriesOutOfView(curve)) {
        chart.SetLeftAxisAutomatic(true);
        tag = 0;
    }
}

TPhaseSplitter::TPhaseSplitter(QWidget* upper, QWidget* phase, QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(false);
    phase->setMinimumHeight(30);
    addWidget(upper);
    addWidget(phase);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // Qt sends this signal when the handle is moved, not for setSizes, so ApplyShare does not
    // alter the share it applies.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        if (height() > 0)
            share_ = static_cast<double>(widget(1)->height()) / height();
    });
}

void TPhaseSplitter::ApplyShare() {
    // isHidden, unlike a test for visibility, lets the sizes be set before the window itself is
    // shown.
    if (widget(1)->isHidden() || height() <= 0)
        return;
    const int area = height();
    const int phase = static_cast<int>(std::nearbyint(area * share_));
    // With height 400, share 0.3 and a handle of 5, the phase chart gets 120 and the upper part
    // 275.
    setSizes({std::max(0, area - handleWidth() - phase), phase});
}

// Hiding leaves the share untouched, so the phase chart returns at its former proportion.
void TPhaseSplitter::ShowPhase(bool on) {
    widget(1)->setVisible(on);
    handle(1)->setVisible(on);
    ApplyShare();
}

void TPhaseSplitter::resizeEvent(QResizeEvent* event) {
    // The base class distributes the new height first; the share then overrides its result.
    QSplitter::resizeEvent(event);
    ApplyShare();
}
