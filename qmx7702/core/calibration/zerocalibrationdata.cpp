/*
 * Copies a set-up into the zero calibration and later compares another set-up with that copy.
 */
#include "core/calibration/zerocalibrationdata.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<TZeroCalibrationData> ZeroCalibrationData;

namespace {

// The tolerance scales with the larger value: at 1e6 a difference of 1e-6 still passes. Two zeros
// match because the comparison includes equality.
bool sameFrequency(double a, double b) {
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool sameStage(const TSweepStage& a, const TSweepStage& b) {
    return sameFrequency(a.StartFrequency, b.StartFrequency) &&
           sameFrequency(a.StopFrequency, b.StopFrequency) && a.SweepModeLog == b.SweepModeLog &&
           a.PointsPerSweep == b.PointsPerSweep;
}

}  // namespace

void TZeroCalibrationData::AssignConfig(const TMeasConfig& config) {
    Stages = config.Stages;
    Amplitude = config.Voltage;
    InputImpedance = config.InputImpedance;
    Series.Clear();
}

bool TZeroCalibrationData::MatchesConfig(const TMeasConfig& config) const {
    // The sizes must be compared first, as std::equal reads as many entries from config.Stages as
    // Stages holds.
    return Stages.size() == config.Stages.size() && Amplitude == config.Voltage &&
           std::equal(Stages.begin(), Stages.end(), config.Stages.begin(), sameStage);
}
