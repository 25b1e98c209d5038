/*
 * Keeps the analysis document's basic state and turns its filter and smoothing settings into texts
 * and processed curves. The settings are plain members shared by both sides: the title and text
 * functions describe them, and ProcessCurve applies them to a measurement. Changing a setting
 * therefore does nothing to the curves until ProcessCurves runs again. Construction and New go
 * through the same reset, and New then broadcasts the replacement.
 */
#include "core/analysis/analysisdata.h"

#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/numbertext.h"
#include "core/base/topics.h"

std::unique_ptr<TAnalysisData> AnalysisData;

TAnalysisData::TAnalysisData() {
    reset();
}

// Without curves and without a saved copy the document counts as unchanged. ChartPara is not
// touched, so the chart axes outlive a New.
void TAnalysisData::reset() {
    saved_.reset();
    FileName.clear();
    DateTime = Now();
    Author.clear();
    ResetProcessing();
    Comment.clear();
    Curves = TCurveArray();
}

// Discards the document without a question; a caller that wants one has to go through
// AskSaveChanges first.
bool TAnalysisData::New() {
    reset();
    BroadcastMessage(WM_ANALYSIS_CHANGED, kAnalysisReplaced, 0);
    return true;
}

// Both steps are off, but their values are set to usable defaults (1 dB, 8 ° and 9 points) for
// when they are switched on.
void TAnalysisData::ResetProcessing() {
    Filtering = 0;
    FilteringMag = 1.0;
    FilteringPha = 8.0;
    Smoothing = 0;
    SmoothingPoints = 9;
}

// Copies the axes field by field so that the display's other data, such as ImageFile, stays. An
// index outside 0 to kChartParaCount - 1 is ignored.
void TAnalysisData::StoreChartAxes(std::int32_t display, const TChartPara& axes) {
    if (display < 0 || display >= kChartParaCount)
        return;
    TChartPara& stored = ChartPara[static_cast<std::size_t>(display)];
    stored.LeftLog = axes.LeftLog;
    stored.LeftMin = axes.LeftMin;
    stored.LeftMax = axes.LeftMax;
    stored.BottomLog = axes.BottomLog;
    stored.BottomMin = axes.BottomMin;
    stored.BottomMax = axes.BottomMax;
}

namespace {

std::string limitText(double value, bool shown) {
    return shown ? FormatShownNumber(value, 3) : FormatNumber(value, 3);
}

// The export's words stay English, as readers of the file expect; the charts' follow the language.
struct TProcessingWords {
    // Only references are held, so the strings must live as long as the struct; kRaw and the
    // others have to exist for as long as exportWords is used.
    const std::string& Raw;
    const std::string& Filtered;
    const std::string& Smoothed;
    const std::string& Points;
};

const std::string kRaw = "Raw Data", kFiltered = "Filtered", kSmoothed = "Smoothed", kPoints = "pnts";
const TProcessingWords exportWords{kRaw, kFiltered, kSmoothed, kPoints};

std::string smoothingText(std::uint16_t points, const TProcessingWords& words) {
    return words.Smoothed + ": " + std::to_string(points) + " " + words.Points;
}

}  // namespace

void TAnalysisData::GetProcessingTitles(std::string& magnitudeTitle, std::string& phaseTitle) const {
    const TProcessingWords words{StrProcRaw, StrProcFiltered, StrProcSmoothed, StrProcPoints};
    magnitudeTitle = words.Raw;
    phaseTitle = words.Raw;
    if (Filtering != 0) {
        magnitudeTitle = words.Filtered + ": " + limitText(FilteringMag, true) + " dB";
        phaseTitle = words.Filtered + ": " + limitText(FilteringPha, true) + " °";
    }
    if (Smoothing != 0) {
        if (Filtering != 0) {
            magnitudeTitle += "  /  ";
            phaseTitle += "  /  ";
        } else {
            // Smoothing alone replaces the raw-data title instead of being appended to it.
            magnitudeTitle.clear();
            phaseTitle.clear();
        }
        magnitudeTitle += smoothingText(SmoothingPoints, words);
        phaseTitle += smoothingText(SmoothingPoints, words);
    }
}

// Fills first before second. Filter and 9-point smoothing give the filter limits in first and
// "Smoothed: 9 pnts" in second; smoothing alone moves that text into first and leaves second
// empty.
void TAnalysisData::GetProcessingText(std::string& first, std::string& second) const {
    first = exportWords.Raw;
    second.clear();
    if (Filtering != 0)
        first = exportWords.Filtered + ": " + limitText(FilteringMag, false) + " dB / " +
                limitText(FilteringPha, false) + " °";
    if (Smoothing != 0) {
        second = smoothingText(SmoothingPoints, exportWords);
        if (Filtering == 0) {
            first = second;
            second.clear();
        }
    }
}

void TAnalysisData::ProcessCurve(std::int32_t slot, const TAnalysisPara& para) {
    if (!IsCurveSlot(slot) || !Curves.IsUsed(slot) || Curves.GetCurveType(slot) != TCurveType::Measurement)
        return;
    TMeasurementData& measurement = Curves.GetMeasurement(slot);
    // Each run starts over from the unprocessed points, so repeated calls do not filter or smooth
    // twice. Smoothing works on the filter's result, and the impedance comes last so that it
    // matches the final points.
    measurement.ResetProcessed();
    if (Filtering != 0)
        measurement.Filter(para, FilteringMag, FilteringPha);
    if (Smoothing != 0)
        measurement.SmoothProcessed(SmoothingPoints);
    measurement.CalcImpedance();
}

void TAnalysisData::ProcessCurves(const TAnalysisPara& para) {
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot)
        ProcessCurve(slot, para);
    // A second pass, because a derived curve may sit in a lower slot than its sources: a
    // Difference in slot 1 of the curves in slots 2 and 3 needs both processed first.
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        if (!Curves.IsUsed(slot))
            continue;
        if (Curves.GetCurveType(slot) == TCurveType::Difference)
            Curves.CalcDifference(slot);
        else if (Curves.GetCurveType(slot) == TCurveType::Coherence)
            Curves.CalcCoherence(slot);
    }
}
