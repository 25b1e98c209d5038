/*
 * Maps a run mode to the global object that run works on, giving a drawing window the series being
 * filled and the frequency span to draw it over.
 */
#include "core/sweep/runseries.h"

#include "core/calibration/factcalibrationdata.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/testdata.h"
#include "core/sweep/runmode.h"

// The pointer refers into the global object and is not owned by the caller, so it must not be kept
// beyond that object's life.
const TDataSeries* RunSeries(std::uint8_t runMode) {
    switch (runMode) {
        case kRunFactoryCalibration:
            return FactCalibrationData ? &FactCalibrationData->Series : nullptr;
        case kRunZeroCalibration:
            return ZeroCalibrationData ? &ZeroCalibrationData->Series : nullptr;
        case kRunMeasurement:
            return CurrentMeasurement ? &CurrentMeasurement->Series : nullptr;
        default:
            return nullptr;
    }
}

std::optional<TRunSweep> RunSweep(std::uint8_t runMode) {
    TRunSweep sweep;
    if (runMode == kRunFactoryCalibration) {
        if (!FactCalibrationData)
            return std::nullopt;
        sweep = {FactCalibrationData->Start, FactCalibrationData->Stop,
                 FactCalibrationData->Logarithmic != 0};
    } else {
        // A zero calibration comes here too: its points go to ZeroCalibrationData, but its span is
        // that of the current measurement.
        if (!CurrentMeasurement)
            return std::nullopt;
        const TMeasConfig& config = CurrentMeasurement->Config;
        sweep = {config.GetStartFrequency(), config.GetStopFrequency(), config.GetSweepMode() != -1};
    }
    // NaN compares false: a set-up without stages has no span either.
    if (!(sweep.Start < sweep.Stop))
        return std::nullopt;
    return sweep;
}
