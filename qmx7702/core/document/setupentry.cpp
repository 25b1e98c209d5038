/*
 * Turns typed text into sweep settings by parsing, clamping and storing in the set-up passed in.
 * The frequency entries limit each other through the stored opposite end, so order matters: to
 * move both ends above the old stop, the stop must be entered first.
 */
#include "core/document/setupentry.h"

#include <algorithm>
#include <cmath>

#include "core/base/numbertext.h"
#include "core/base/texthelpers.h"
#include "core/base/units.h"

namespace {

constexpr int FewestPoints = 50;
constexpr int MostPoints = 2000;
constexpr double LowestVoltage = 0.1;
constexpr double HighestVoltage = 11.0;

// NaN for a text that is not a number.
double numberOf(const std::string& text) {
    return ParseValueWithUnit(text).Value;
}

}  // namespace

std::uint16_t SweepPointsOf(const std::string& text) {
    const std::int32_t typed = ParseWholeNumber<std::int32_t>(Trim(text)).value_or(0);
    // The cast comes before the clamp: 65636 wraps to 100 and is kept, while -1 becomes 65535 and
    // ends at 2000.
    return static_cast<std::uint16_t>(std::clamp<int>(static_cast<std::uint16_t>(typed), FewestPoints, MostPoints));
}

void EnterStartFrequency(TMeasConfig& config, const std::string& text) {
    const double value = numberOf(text);
    if (config.Stages.empty() || std::isnan(value))
        return;
    TSweepStage& stage = config.Stages.front();
    // With a stop of 1000, an entry of 5 becomes 10 and 5000 becomes 1000.
    stage.StartFrequency = std::min(stage.StopFrequency, std::max(LowestSweepFrequency, value));
}

void EnterStopFrequency(TMeasConfig& config, const std::string& text) {
    const double value = numberOf(text);
    if (config.Stages.empty() || std::isnan(value))
        return;
    TSweepStage& stage = config.Stages.front();
    stage.StopFrequency = std::min(HighestSweepFrequency, std::max(stage.StartFrequency, value));
}

void EnterSweepPoints(TMeasConfig& config, const std::string& text) {
    if (!config.Stages.empty())
        config.Stages.front().PointsPerSweep = SweepPointsOf(text);
}

void ToggleSweepMode(TMeasConfig& config) {
    if (!config.Stages.empty()) {
        std::uint8_t& mode = config.Stages.front().SweepModeLog;
        mode = mode ? 0 : 1;
    }
}

void EnterVoltage(TMeasConfig& config, const std::string& text) {
    const double value = numberOf(text);
    // The test is needed because std::max(LowestVoltage, NaN) returns LowestVoltage, so unreadable
    // text would otherwise set 0.1 V.
    if (!std::isnan(value))
        config.Voltage = std::min(HighestVoltage, std::max(LowestVoltage, value));
}

void CutToFirstStage(TMeasConfig& config) {
    // On an empty list resize(1) would add a default stage, hence the test.
    if (config.Stages.size() > 1)
        config.Stages.resize(1);
}
