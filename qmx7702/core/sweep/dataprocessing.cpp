/*
 * The three Add methods differ only in series, window, message command and correction, and pass
 * these to one template; the three finishing methods share a second one. A point is appended raw,
 * corrected, and only then used for smoothing, so that a window never mixes corrected and
 * uncorrected neighbours. Listeners hear of a point once it is smoothed, and of the series once
 * its final values stand.
 */
#include "core/sweep/dataprocessing.h"

#include <cstdint>
#include <string>

#include "core/calibration/factcalibrationdata.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/base/topics.h"
#include "core/sweep/transform.h"
#include "core/calibration/zerocalibrationdata.h"

std::unique_ptr<TDataProcessing> DataProcessing;

namespace {

// A point that arrives while the program is being set up or torn down has nowhere to go; it is
// dropped with a log line instead of being written through a missing object.
bool present(const char* operation, bool everythingThere) {
    if (!everythingThere)
        LogError(std::string("TDataProcessing.") + operation + "() -> no transform, system data or series");
    return everythingThere;
}

// SystemData is used unchecked, so callers must have passed present() first. A missing or invalid
// calibration simply means no correction.
bool factoryCalibrationApplies() {
    return SystemData->SamplingPara.CaliAct && FactCalibrationData && FactCalibrationData->Valid;
}

// Needs CurrentMeasurement to exist, which AddMeasurementPoint has checked.
bool zeroCalibrationApplies() {
    return CurrentMeasurement->Config.ZeroCalibration && ZeroCalibrationData && ZeroCalibrationData->Valid;
}

// Appends the transform's point to the series, lets correct adjust its raw values, then smooths
// the point half a window back, whose neighbours on both sides now exist.
template <typename Series, typename Correction>
void storePoint(Series& series, std::int32_t window, bool inputImpedance50, std::uint32_t storedCommand,
                Correction correct) {
    const TScopeHeader& header = Transform->GetHeader();
    series.AddPoint(header.Frequency, Transform->GetMeanGain(), Transform->GetMeanPhaseDiff(),
                    Transform->GetMeanSourceAmplitude(), Transform->GetMeanReceiverAmplitude());
    correct(*series.GetLastPoint(), header);
    // With a window of 3 the lag is 1: PointIndex 0 gives -1 and ends here, PointIndex 5 smooths
    // point 4. A window of 1 has no lag. The last window / 2 points of a series are never reached
    // here and get their smoothing from finishSeries.
    const std::int32_t index = header.PointIndex - window / 2;
    if (index < 0)
        return;
    series.SmoothPoint(index, window);
    if (TData* point = series.GetPoint(index))
        point->CalcImpedance(inputImpedance50);
    BroadcastMessage(WM_POINT_DATA, storedCommand, static_cast<std::uint32_t>(index));
}

template <typename Series>
void finishSeries(Series& series, std::int32_t window, std::uint32_t doneCommand) {
    // The order matters: impedances are computed after the smoothed values have become the stored
    // ones, and the message goes out last so that a receiver finds the finished series.
    series.Smooth(window);
    series.ApplyProcessed();
    series.CalcImpedance();
    BroadcastMessage(WM_RUN_DONE, doneCommand, 0);
}

void correctByFactoryCalibration(TData& point, const TScopeHeader& header) {
    if (factoryCalibrationApplies())
        FactCalibrationData->Correct(point, header.Frequency);
}

}  // namespace

// The correction is empty because this series is itself the data that the factory correction is
// made from.
void TDataProcessing::AddFactoryCalibrationPoint() {
    if (!present("AddFactoryCalibrationPoint", Transform && SystemData && FactCalibrationData))
        return;
    storePoint(*FactCalibrationData, SystemData->SamplingPara.SmingPntsFC,
               FactCalibrationData->InputImpedance != 0, kFactoryPointStored,
               [](TData&, const TScopeHeader&) {});
}

// Zero calibration points get the factory correction only, the same one that a measurement gets
// first.
void TDataProcessing::AddZeroCalibrationPoint() {
    if (!present("AddZeroCalibrationPoint", Transform && SystemData && ZeroCalibrationData))
        return;
    storePoint(*ZeroCalibrationData, SystemData->SamplingPara.SmingPntsZC,
               ZeroCalibrationData->InputImpedance != 0, kZeroPointStored, correctByFactoryCalibration);
}

void TDataProcessing::AddMeasurementPoint() {
    if (!present("AddMeasurementPoint", Transform && SystemData && CurrentMeasurement))
        return;
    storePoint(*CurrentMeasurement, SystemData->SamplingPara.SmingPntsM,
               CurrentMeasurement->Config.InputImpedance != 0, kMeasurementPointStored,
               [](TData& point, const TScopeHeader& header) {
                   // The factory correction comes first because the zero calibration was recorded
                   // with it applied under the same rule; its points then match the measured ones.
                   correctByFactoryCalibration(point, header);
                   // The factory correction is given the frequency, but this one the index: point
                   // 5 of the measurement is corrected by entry 5 of the zero calibration.
                   if (zeroCalibrationApplies())
                       ZeroCalibrationData->CorrectByIndex(header.PointIndex, point);
               });
}

// The finishing methods do not ask for Transform, since they read no new point and work on the
// stored series alone.
void TDataProcessing::CompleteFactoryCalibration() {
    if (present("CompleteFactoryCalibration", SystemData && FactCalibrationData))
        finishSeries(*FactCalibrationData, SystemData->SamplingPara.SmingPntsFC, kFactorySeriesDone);
}

void TDataProcessing::FinishZeroCalibration() {
    if (present("FinishZeroCalibration", SystemData && ZeroCalibrationData))
        finishSeries(*ZeroCalibrationData, SystemData->SamplingPara.SmingPntsZC, kZeroSeriesDone);
}

void TDataProcessing::FinishMeasurement() {
    if (present("FinishMeasurement", SystemData && CurrentMeasurement))
        finishSeries(*CurrentMeasurement, SystemData->SamplingPara.SmingPntsM, kMeasurementSeriesDone);
}
