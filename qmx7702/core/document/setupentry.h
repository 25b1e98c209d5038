#pragma once
// What a person types into a sweep set-up, held to what the instrument sweeps: 10 Hz to 10 MHz,
// 50 to 2000 points a stage, 0.1 to 11 V peak to peak. A frequency or voltage text that is not a
// number changes nothing. The single-stage entries act on the first stage.
#include <cstdint>
#include <string>

#include "core/document/measconfig.h"

constexpr double LowestSweepFrequency = 10.0;
constexpr double HighestSweepFrequency = 1e7;

// The integer of the text (0 when it is none), cut to the 16 bits a stage holds, then held to
// 50..2000.
std::uint16_t SweepPointsOf(const std::string& text);

// The start stays at or below the stop, the stop at or above the start.
void EnterStartFrequency(TMeasConfig& config, const std::string& text);
void EnterStopFrequency(TMeasConfig& config, const std::string& text);
void EnterSweepPoints(TMeasConfig& config, const std::string& text);
// Logarithmic to linear spacing and back.
void ToggleSweepMode(TMeasConfig& config);
void EnterVoltage(TMeasConfig& config, const std::string& text);
// Only the first stage remains.
void CutToFirstStage(TMeasConfig& config);
