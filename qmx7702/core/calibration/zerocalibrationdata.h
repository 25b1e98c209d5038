#pragma once
// The zero calibration: a sweep with the set-up of the measurement that follows it, applied
// point by point by index. It remembers the sweep it was recorded with, so that a later
// measurement can tell whether it may reuse it.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/calibration/calibrationdata.h"
#include "core/document/measconfig.h"

class TZeroCalibrationData : public TCalibrationData {
  public:
    std::vector<TSweepStage> Stages;

    // Takes the set-up's stages, voltage (as the amplitude) and input impedance; clears the points.
    void AssignConfig(const TMeasConfig& config);
    std::int32_t GetStageCount() const { return static_cast<std::int32_t>(Stages.size()); }
    // True when the set-up would sweep the same points at the same voltage: same amplitude, same
    // number of stages, and per stage the same spacing and point count with start and stop
    // frequencies equal within a relative 1e-12.
    bool MatchesConfig(const TMeasConfig& config) const;
};

// Created by the main window; the measurement run and the point processing use it.
extern std::unique_ptr<TZeroCalibrationData> ZeroCalibrationData;
