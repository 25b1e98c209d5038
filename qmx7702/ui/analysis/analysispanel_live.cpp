// The running measurement in the live slot, while "Display Actual Measurement" is on.
#include "core/analysis/analysisdata.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "ui/analysis/analysispanel.h"
#include "ui/chart/chartpanel.h"
#include "ui/measurement/measurementcharts.h"

namespace {

TCurveArray& liveCurves() {
    return AnalysisData->Curves;
}

}  // namespace

// A new record is copied into the live slot and drawn like an added curve; dropped records free
// the slot again. With the display switched off, both notices are ignored.
void TAnalysisPanel::measRecord(std::uint32_t notice) {
    if (!showMeasurement_)
        return;
    if (notice == kRecordAppended) {
        // "No Save" may have deleted the record this notice was about.
        if (!TestData || !CurrentMeasurement)
            return;
        // The measurement count serves as the record's number, as the record has just been added
        // at the end.
        liveCurves().SetMeasurementCurve(liveSlot_, TestData->FileName, *CurrentMeasurement,
                                     TestData->GetMeasurementCount(), TestData->DUTInfo);
        ProcessAndPlotCurve(liveSlot_);
        BroadcastMessage(WM_ANALYSIS_CHANGED, kCurveAdded, 0);
    } else if (notice == kRecordsDropped) {
        liveCurves().SetUsed(liveSlot_, false);
        hideSlot(liveSlot_);
        UpdateCommands();
    }
}

// The charts follow the live curve only while it is alone: other curves keep their scale.
void TAnalysisPanel::threadState(std::uint8_t state) {
    // The switch is tested first, so the curves are not touched while the display is off.
    if (!showMeasurement_ || liveCurves().GetUsedCount() > 1)
        return;
    if (state == kStatePreparing) {
        // Tag 1 is neither waiting nor done: rescaleMarkedCharts passes over it, and livePoint
        // hands it to LiveScaleCheck.
        chartTags_.fill(1);
        setBottomRanges();
        for (std::size_t tab = 0; tab < ChartCount; ++tab)
            if (Charts[tab] && tab != PhaseTab)
                Charts[tab]->SetLeftAxisAutomatic(true);
    } else if (state == kStateFinishing) {
        for (std::size_t tab = 0; tab < ChartCount; ++tab)
            if (Charts[tab] && tab != PhaseTab)
                Charts[tab]->SetLeftAxisAutomatic(false);
    }
}

// The type is checked as well, because the live slot may meanwhile hold a Difference or Coherence
// curve, which live points must not be drawn into.
bool TAnalysisPanel::liveSlotDrawn() const {
    return showMeasurement_ && CurrentMeasurement && liveCurves().IsUsed(liveSlot_) &&
           liveCurves().GetCurveType(liveSlot_) == TCurveType::Measurement;
}

// Adds just the one new point without clearing the curve. An index with no point is ignored.
void TAnalysisPanel::livePoint(std::int32_t index) {
    if (!liveSlotDrawn())
        return;
    const TData* point = CurrentMeasurement->GetPoint(index);
    if (!point)
        return;
    PlotPoint(liveSlot_, *point);
    if (liveCurves().GetUsedCount() > 1)
        return;
    for (std::size_t tab = 0; tab < ChartCount; ++tab)
        if (tab != PhaseTab && isScalable(tab))
            LiveScaleCheck(*Charts[tab], static_cast<int>(liveSlot_), chartTags_[tab]);
}

void TAnalysisPanel::liveRunDone() {
    if (!liveSlotDrawn())
        return;
    // Redraws the whole curve from the current measurement, replacing the points drawn one by one
    // during the run, and then scales to the full series.
    plotSeries(liveSlot_, CurrentMeasurement->Series);
    markAndScale();
}
