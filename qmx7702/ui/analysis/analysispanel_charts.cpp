// The page's charts: their set-up and colours, the curves shown and drawn, the processing titles,
// the automatic scaling and the axes kept in the document.
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/base/messages.h"
#include "core/document/datapoint.h"
#include "core/document/systemdata.h"
#include "ui/analysis/analysispanel.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/legendswatch.h"
#include "ui/measurement/measurementcharts.h"

namespace {

// The measurement charts' index of each display tab.
constexpr std::size_t MeasurementChartOf[kCurveDisplayCount] = {0, PhaseChart, 1, 2, 3};
// The charts whose left axis is scaled automatically, and where Coherence curves go right.
constexpr std::size_t ScaledTabs[] = {TAnalysisPanel::MagnitudeTab, TAnalysisPanel::ImpedanceTab,
                                      TAnalysisPanel::AdmittanceTab, TAnalysisPanel::RatioTab,
                                      TAnalysisPanel::SourceTab,   TAnalysisPanel::ReceiverTab};
// Phase is missing because ShowCurve hides Coherence curves there. ShowCurve also uses this list
// without a null check, so each chart named here must exist from the start.
constexpr std::size_t RightAxisTabs[] = {TAnalysisPanel::MagnitudeTab, TAnalysisPanel::ImpedanceTab,
                                         TAnalysisPanel::AdmittanceTab, TAnalysisPanel::RatioTab};
// Coherence lies between 0 and 1. The extra 0.05 at each end keeps a curve running along 0 or 1
// clear of the chart's edge.
constexpr double CoherenceMin = -0.05, CoherenceMax = 1.05;
constexpr int VoltageGlyph = 5;
constexpr std::size_t MinimumTitleLength = 6;

// Relies on the tab order: the display tabs come first and RatioTab is the last of them. A tab
// inserted before RatioTab would be taken for a display tab and would also need an entry in
// MeasurementChartOf.
bool isDisplayTab(std::size_t tab) {
    return tab <= TAnalysisPanel::RatioTab;
}

// Must agree with RightAxisTabs: this test decides which charts move a curve between the axes, the
// list decides which charts show the right axis.
bool onRightAxisTab(std::size_t tab) {
    return tab != TAnalysisPanel::PhaseTab && isDisplayTab(tab);
}

// Looked up on each call, so it follows AnalysisData when another document takes its place.
// AnalysisData must not be null.
TCurveArray& curves() {
    return AnalysisData->Curves;
}

}  // namespace

// Charts[tab] must exist already; for the voltage tabs that means after createVoltageCharts, which
// makes the charts but does not set them up.
void TAnalysisPanel::setupChart(std::size_t tab) {
    TChartPanel& chart = *Charts[tab];
    if (isDisplayTab(tab)) {
        const std::size_t index = MeasurementChartOf[tab];
        chart.Initialize(false, true, false, true, true, true, IsDisplayLeftLog(index), true);
        SetupDisplayAxes(chart, index);
        // The range is fixed here once, and ShowCurve later only shows or hides the axis.
        chart.SetAxisRange(TChartAxis::Right, CoherenceMin, CoherenceMax);
        chart.SetShowDataGlyph(static_cast<int>(tab));
    } else {
        chart.Initialize(false, false, false, true, true, true, false, true);
        chart.SetupLeftAxis(QString::fromStdString(StrAxisVoltage), false, 0.0, 10.0, 10.0);
        chart.SetupBottomAxis(QString::fromStdString(StrAxisFrequency), true, 10.0, 5000000.0);
        chart.SetShowDataGlyph(VoltageGlyph);
    }
    chart.ApplyColorScheme(ChartBackground);
    chart.SetSeriesColors(AnalysisCurveColors);
}

// Makes only the charts that are missing and returns true if it made at least one, so a second
// call returns false. The new charts belong to their tab page, which must already have a layout,
// and they still need setupChart.
bool TAnalysisPanel::createVoltageCharts() {
    bool created = false;
    for (const std::size_t tab : {std::size_t{SourceTab}, std::size_t{ReceiverTab}}) {
        if (Charts[tab])
            continue;
        QWidget* page = pcMain->widget(static_cast<int>(tab));
        Charts[tab] = new TChartPanel(page);
        page->layout()->addWidget(Charts[tab]);
        created = true;
    }
    return created;
}

// The voltage charts may not have been created yet, hence the null test. The colour scheme goes
// first and the series colours after it, as in setupChart.
void TAnalysisPanel::applyCurveColors(bool withScheme) {
    for (TChartPanel* chart : Charts) {
        if (!chart)
            continue;
        if (withScheme)
            chart->ApplyColorScheme(ChartBackground);
        chart->SetSeriesColors(AnalysisCurveColors);
    }
}

void TAnalysisPanel::paintSwatches() {
    for (std::size_t i = 0; i < imgColors.size(); ++i) {
        // A new QImage holds undefined pixels, so it has to be filled before the swatch is painted
        // on it.
        QImage swatch(imgColors[i]->size(), QImage::Format_ARGB32);
        swatch.fill(Qt::transparent);
        // Slots count from 1 and the labels from 0, so imgColors[0] shows the colour of slot 1.
        PaintAnalysisCurveSwatch(swatch, true, true, static_cast<int>(i + 1));
        imgColors[i]->setPixmap(QPixmap::fromImage(swatch));
    }
}

// Sets on every chart whether the slot is visible, on which axis and under what title; it plots no
// points. A Measurement shows on all charts, a Difference on the display charts, a Coherence on
// the display charts except phase. The slot's Used flag must be up to date before the call,
// because the right axis is decided from it.
void TAnalysisPanel::ShowCurve(std::int32_t slot, bool shown, TCurveType type) {
    const int curve = static_cast<int>(slot);
    // Short titles are filled with spaces on the right up to six characters, so a title of four
    // characters gets two.
    const QString title = QString::fromStdString(curves().GetTitle(slot))
                              .leftJustified(static_cast<int>(MinimumTitleLength), QLatin1Char(' '));
    for (std::size_t tab = 0; tab < ChartCount; ++tab) {
        TChartPanel* chart = Charts[tab];
        if (!chart)
            continue;
        bool curveShown = shown;
        if (tab == PhaseTab)
            curveShown = shown && type != TCurveType::Coherence;
        else if (!isDisplayTab(tab))
            curveShown = shown && type == TCurveType::Measurement;
        chart->SetCurveSeriesVisible(curve, curveShown);
        chart->SetCompanionSeriesVisible(curve, shown && isDisplayTab(tab) && type == TCurveType::Difference);
        // The left axis is set explicitly for the other types, since the slot may have held a
        // Coherence curve before and would otherwise stay on the right axis.
        if (onRightAxisTab(tab)) {
            if (type == TCurveType::Coherence)
                chart->UseRightAxis(curve);
            else
                chart->UseLeftAxis(curve);
        }
        if (shown)
            chart->SetSeriesTitle(curve, title);
    }
    // Every slot is searched, not just this one: hiding one Coherence curve must leave the right
    // axis in place while another one is still in use.
    bool coherence = false;
    for (std::int32_t each = 1; each <= kCurveSlotCount; ++each)
        coherence = coherence || (curves().IsUsed(each) && curves().GetCurveType(each) == TCurveType::Coherence);
    for (const std::size_t tab : RightAxisTabs)
        Charts[tab]->ShowRightAxis(coherence);
}

// Adds one point to the charts that suit the slot's type, without clearing or scaling. Both
// plotSeries and the running measurement draw through here, so a curve looks the same either way.
void TAnalysisPanel::PlotPoint(std::int32_t slot, const TData& point) {
    switch (curves().GetCurveType(slot)) {
        case TCurveType::Measurement: {
            // The order here is that of the measurement charts, with phase last, and not the order
            // of the tabs.
            const TMeasurementCharts displays = {Charts[MagnitudeTab], Charts[ImpedanceTab], Charts[AdmittanceTab],
                                                 Charts[RatioTab], Charts[PhaseTab]};
            PlotMeasurementPoint(displays, point, static_cast<int>(slot));
            const std::pair<std::size_t, double> voltages[] = {{SourceTab, point.ProcessedU1},
                                                               {ReceiverTab, point.ProcessedU2}};
            // A voltage that is NaN adds nothing, and a voltage chart not yet created is passed
            // over.
            for (const auto& [tab, value] : voltages)
                if (Charts[tab] && !std::isnan(value))
                    Charts[tab]->AddPoint(static_cast<int>(slot), point.Frequency, value);
            break;
        }
        case TCurveType::Difference:
            plotDifferencePoint(slot, point);
            break;
        case TCurveType::Coherence:
            plotCoherencePoint(slot, point);
            break;
    }
}

// One index serves as display number, tab number and limit number, so the values must stay in the
// order of the display tabs. For example, an admittance of 0.002 S is checked against its limit as
// 0.002 and drawn as 2 mS.
void TAnalysisPanel::plotDifferencePoint(std::int32_t slot, const TData& point) {
    const double values[kCurveDisplayCount] = {point.ProcessedMagnitude, point.ProcessedPhase, point.Impedance,
                                               point.Admittance, point.Ratio};
    for (std::int32_t display = 0; display < kCurveDisplayCount; ++display) {
        // The admittance is compared in S, as its limit is kept, and drawn in mS.
        PlotDifferencePoint(*Charts[static_cast<std::size_t>(display)], static_cast<int>(slot),
                            point.Frequency, values[display], display == cdAdmittance ? 1000.0 : 1.0,
                            curves().GetLimitFlag(slot, display), curves().GetLimitValue(slot, display));
    }
}

// Phase gets no point, as Coherence curves are hidden there. The values are drawn as they are, so
// admittance is not multiplied by 1000 as it is for a Difference.
void TAnalysisPanel::plotCoherencePoint(std::int32_t slot, const TData& point) {
    const int curve = static_cast<int>(slot);
    const double f = point.Frequency;
    Charts[MagnitudeTab]->AddPoint(curve, f, point.ProcessedMagnitude);
    Charts[ImpedanceTab]->AddPoint(curve, f, point.Impedance);
    // A missing admittance is entered as a gap at its frequency, with 0.0 only as a filler value.
    if (std::isnan(point.Admittance))
        Charts[AdmittanceTab]->AddGapPoint(curve, f, 0.0);
    else
        Charts[AdmittanceTab]->AddPoint(curve, f, point.Admittance);
    Charts[RatioTab]->AddPoint(curve, f, point.Ratio);
}

// Clears the slot on every chart first, including those its present type does not use, so nothing
// remains from a curve of another type. An empty series just leaves the slot blank.
void TAnalysisPanel::plotSeries(std::int32_t slot, const TDataSeries& series) {
    for (TChartPanel* chart : Charts)
        if (chart)
            chart->ClearSeries(static_cast<int>(slot));
    for (std::int32_t i = 0; i < series.GetCount(); ++i)
        PlotPoint(slot, *series.GetPoint(i));
}

// A Measurement carries its own series; the computed types are drawn from the slot's result, which
// must have been calculated beforehand.
void TAnalysisPanel::plotCurve(std::int32_t slot) {
    if (curves().GetCurveType(slot) == TCurveType::Measurement)
        plotSeries(slot, curves().GetMeasurement(slot).Series);
    else
        plotSeries(slot, curves().GetResult(slot));
}

void TAnalysisPanel::setBottomRanges() {
    const double start = curves().GetMinStartFrequency();
    const double stop = curves().GetMaxStopFrequency();
    for (TChartPanel* chart : Charts)
        if (chart)
            chart->SetBottomAxisRange(start, stop);
}

// The slot must already hold its curve. Processing comes first because the charts draw processed
// values, and scaling comes last because it needs the points in place. A number that is not a slot
// is ignored.
void TAnalysisPanel::ProcessAndPlotCurve(std::int32_t slot) {
    if (!IsCurveSlot(slot))
        return;
    AnalysisData->ProcessCurve(slot, SystemData->AnalysisPara);
    ShowCurve(slot, true, curves().GetCurveType(slot));
    setBottomRanges();
    plotCurve(slot);
    markAndScale();
}

// The axes stay as they are: after an open they are the file's.
void TAnalysisPanel::ReprocessAndPlotAll() {
    // Works in separate passes. All slots are processed before the first Difference or Coherence
    // is calculated, because a curve may depend on a higher slot: a Difference in slot 1 may
    // subtract slots 2 and 3.
    std::string magnitudeTitle, phaseTitle;
    AnalysisData->GetProcessingTitles(magnitudeTitle, phaseTitle);
    for (const std::size_t tab : RightAxisTabs)
        Charts[tab]->SetTitle(QString::fromStdString(magnitudeTitle));
    Charts[PhaseTab]->SetTitle(QString::fromStdString(phaseTitle));
    // Everything is hidden first, since the last loop skips unused slots and would leave their old
    // curves on view.
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot)
        ShowCurve(slot, false, curves().GetCurveType(slot));
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot)
        AnalysisData->ProcessCurve(slot, SystemData->AnalysisPara);
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        if (!curves().IsUsed(slot))
            continue;
        const TCurveType type = curves().GetCurveType(slot);
        if (type == TCurveType::Difference)
            curves().CalcDifference(slot);
        else if (type == TCurveType::Coherence)
            curves().CalcCoherence(slot);
        ShowCurve(slot, true, type);
        plotCurve(slot);
    }
}

// Tag 2 marks a chart as waiting for a new left scale and 0 as done. Phase is marked too, but
// rescaleMarkedCharts never handles it.
void TAnalysisPanel::markAndScale() {
    chartTags_.fill(2);
    rescaleMarkedCharts();
}

// Qt reports a widget as not visible when its parent is hidden, so a chart on a tab page that is
// not showing fails this test.
bool TAnalysisPanel::isScalable(std::size_t tab) const {
    const TChartPanel* chart = Charts[tab];
    return chart && chart->isVisible() && chart->isEnabled();
}

// A chart out of sight keeps its mark until it comes into view.
void TAnalysisPanel::rescaleMarkedCharts() {
    for (const std::size_t tab : ScaledTabs) {
        if (chartTags_[tab] == 2 && isScalable(tab)) {
            Charts[tab]->AutoScaleLeftAxis();
            chartTags_[tab] = 0;
        }
    }
}

// Reads the axes as they are on screen into the document. A voltage chart that was never created
// stores nothing.
void TAnalysisPanel::StoreChartAxes() {
    for (std::size_t tab = 0; tab < ChartCount; ++tab) {
        const TChartPanel* chart = Charts[tab];
        if (!chart)
            continue;
        TChartPara axes;
        axes.LeftLog = chart->IsLeftAxisLog() ? 1 : 0;
        axes.LeftMin = chart->GetLeftAxisMin();
        axes.LeftMax = chart->GetLeftAxisMax();
        axes.BottomLog = chart->IsBottomAxisLog() ? 1 : 0;
        axes.BottomMin = chart->GetBottomAxisMin();
        axes.BottomMax = chart->GetBottomAxisMax();
        // The tab number is the index in the document, and RestoreChartAxes reads by the same
        // number, so renumbering the tabs would mix up axes already stored.
        AnalysisData->StoreChartAxes(static_cast<std::int32_t>(tab), axes);
    }
}

// Only the display charts take back their stored axes; the voltage charts are left alone. The
// bottom axis is also given the curves' frequency range, so the curves must be loaded first.
void TAnalysisPanel::RestoreChartAxes() {
    const double start = curves().GetMinStartFrequency();
    const double stop = curves().GetMaxStopFrequency();
    for (std::size_t display = 0; display < static_cast<std::size_t>(kCurveDisplayCount); ++display) {
        const TChartPara& axes = AnalysisData->ChartPara[display];
        Charts[display]->RestoreLeftAxis(axes);
        Charts[display]->RestoreBottomAxis(axes, start, stop);
    }
}
