/*
 * Turns a channel's trigger settings into raw-code thresholds and scans sample blocks for the
 * first sample that meets them. The factory at the end converts fractions and seconds into codes
 * and sample counts once, so the evaluators compare integers only. An evaluator returns at its hit
 * without looking at the rest of the block. Its members carry the search from one call to the next
 * and are not reset by a hit, so blocks must come in order and without gaps, and a fresh search
 * needs a new object.
 */
#include "hardware/virtualblockmodetrigger.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Marlix {

namespace {

constexpr std::uint32_t kTriggerKindRisingEdge = 0;
constexpr std::uint32_t kTriggerKindFallingEdge = 1;
constexpr std::uint32_t kTriggerKindInsideWindow = 2;
constexpr std::uint32_t kTriggerKindOutsideWindow = 3;
constexpr std::uint32_t kVirtualTriggerLongerThan = 2;
// One below UINT32_MAX, so that a run count that has stopped at UINT32_MAX still exceeds the
// longest duration.
constexpr double kDurationMax = 4294967294.0;

// Nearest integer, halves away from zero; values beyond any code span are cut before converting.
std::int64_t nearest(double x) {
    // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(std::clamp(x, -2147483648.0, 2147483647.0)));
}

// Takes 64 bits so that a level plus or minus the hysteresis cannot wrap before it is limited:
// -30000 - 5000 with low -32767 gives -32767.
std::int16_t limited(std::int64_t value, std::int16_t low, std::int16_t high) {
    return static_cast<std::int16_t>(std::max<std::int64_t>(low, std::min<std::int64_t>(value, high)));
}

// Side of the window: -1 below, 0 inside, 1 above.
int sideOf(std::int16_t x, VirtualBlockModeWindow window) {
    // Both bounds count as inside.
    return x < window.lower ? -1 : (x > window.upper ? 1 : 0);
}

}  // namespace

// The tests run in sequence, so one sample can take several steps. With reset level 90 and trigger
// level 100, the samples 120, 80, 95, 100 lead to states 1, 2, 3 and a hit at index 3; the 120
// does not fire because nothing low came before it. A jump from 80 straight to 120 arms and fires
// on the same sample.
bool VirtualBlockModeTriggerRisingEdge::evaluate(const std::int16_t* samples, std::uint32_t count,
                                                 std::uint32_t& index) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int16_t x = samples[i];
        if (state_ == 0) {
            state_ = x > resetLevel_ ? 1 : 2;
        }
        if (state_ == 1 && x <= resetLevel_) {
            state_ = 2;
        }
        // A sample exactly at the reset level satisfies this test and the one before, so it arms
        // at once. Once armed, the state stays 3 however the signal moves.
        if (state_ == 2 && x >= resetLevel_) {
            state_ = 3;
        }
        if (state_ == 3 && x >= triggerLevel_) {
            index = i;
            return true;
        }
    }
    return false;
}

// With reset level 110 and trigger level 100, the samples 80, 120, 105, 100 lead to states 1, 2, 3
// and a hit at index 3.
bool VirtualBlockModeTriggerFallingEdge::evaluate(const std::int16_t* samples, std::uint32_t count,
                                                  std::uint32_t& index) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int16_t x = samples[i];
        if (state_ == 0) {
            state_ = x < resetLevel_ ? 1 : 2;
        }
        if (state_ == 1 && x >= resetLevel_) {
            state_ = 2;
        }
        if (state_ == 2 && x <= resetLevel_) {
            state_ = 3;
        }
        if (state_ == 3 && x <= triggerLevel_) {
            index = i;
            return true;
        }
    }
    return false;
}

bool VirtualBlockModeTriggerInsideWindow::evaluate(const std::int16_t* samples, std::uint32_t count,
                                                   std::uint32_t& index) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const int side = sideOf(samples[i], window_);
        // Inside, or on the other side than before: the signal has passed through the window.
        const bool hit = side == 0 || (state_ == 1 && side > 0) || (state_ == 2 && side < 0);
        if (hit) {
            index = i;
            return true;
        }
        // Side 0 has already returned as a hit, so only below and above get here.
        state_ = side < 0 ? 1 : 2;
    }
    return false;
}

// Needs no earlier sample inside: the very first one fires if it lies beyond a bound.
bool VirtualBlockModeTriggerOutsideWindow::evaluate(const std::int16_t* samples, std::uint32_t count,
                                                    std::uint32_t& index) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (sideOf(samples[i], window_) != 0) {
            index = i;
            return true;
        }
    }
    return false;
}

// The run goes on over block ends: with duration 3, two inside samples closing one block and two
// opening the next fire at index 1 of the second.
bool VirtualBlockModeTriggerInsideWindowLongerThan::evaluate(const std::int16_t* samples, std::uint32_t count,
                                                             std::uint32_t& index) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (sideOf(samples[i], window_) != 0) {
            state_ = 2;
            runCount_ = 0;
            continue;
        }
        state_ = 1;
        // Stops at the maximum, since wrapping to 0 would lose a long run.
        if (runCount_ != UINT32_MAX) {
            ++runCount_;
        }
        if (runCount_ > duration_) {
            index = i;
            return true;
        }
    }
    return false;
}

bool VirtualBlockModeTriggerOutsideWindowLongerThan::evaluate(const std::int16_t* samples,
                                                              std::uint32_t count, std::uint32_t& index) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const int side = sideOf(samples[i], window_);
        // Uses the numbering of state_, so that comparing the two shows whether the signal stayed
        // on its side. With window 0 to 10 and duration 2, the samples 15, 16, -5, -6, -7 count 1,
        // 2, 1, 2, 3 and fire at index 4.
        const std::uint32_t phase = side < 0 ? 2 : (side > 0 ? 3 : 1);
        if (phase == 1) {
            runCount_ = 0;
        } else if (phase != state_) {
            runCount_ = 1;
        } else if (runCount_ != UINT32_MAX) {
            ++runCount_;
        }
        state_ = phase;
        if (phase != 1 && runCount_ > duration_) {
            index = i;
            return true;
        }
    }
    return false;
}

std::unique_ptr<AbstractVirtualBlockModeTrigger> makeVirtualBlockModeTrigger(
    const VirtualBlockModeTriggerSettings& settings, std::int16_t rawMin, std::int16_t rawMax,
    double sampleFrequency) {
    const std::int64_t span = std::int64_t{rawMax} - rawMin;
    const auto levelAt = [&](double fraction) {
        // Codes from -32767 to 32767 span 65534, so fraction 0.5 gives 32767 - 32767 = 0.
        // Fractions from 0 to 1 stay between rawMin and rawMax.
        return static_cast<std::int16_t>(nearest(static_cast<double>(span) * fraction) + rawMin);
    };
    const std::int16_t level0 = levelAt(settings.levels[0]);
    const std::int16_t level1 = levelAt(settings.levels[1]);
    // A count of codes, not a code: half the span or more does not fit a signed 16-bit value.
    const std::int64_t hysteresis =
        std::max<std::int64_t>(0, nearest(static_cast<double>(span) * settings.hystereses[0]));
    // 0.001 s at 1 MHz gives 1000, so the trigger falls on the 1001st sample of a run.
    const double samples = std::round(settings.times[0] * sampleFrequency);
    const auto duration =
        static_cast<std::uint32_t>(std::isnan(samples) ? 0.0 : std::clamp(samples, 0.0, kDurationMax));
    // Sorting makes the order of the two levels irrelevant and sets up the lower <= upper that
    // sideOf relies on.
    const VirtualBlockModeWindow window{std::min(level0, level1), std::max(level0, level1)};
    const bool longerThan = settings.condition == kVirtualTriggerLongerThan;
    switch (settings.kind) {
        case kTriggerKindRisingEdge:
            // The reset level lies below the trigger level by the hysteresis, but not below
            // rawMin, where no sample could reach it.
            return std::make_unique<VirtualBlockModeTriggerRisingEdge>(
                limited(level0 - hysteresis, rawMin, rawMax), level0);
        case kTriggerKindFallingEdge:
            return std::make_unique<VirtualBlockModeTriggerFallingEdge>(
                limited(level0 + hysteresis, rawMin, rawMax), level0);
        case kTriggerKindInsideWindow:
            if (longerThan) {
                return std::make_unique<VirtualBlockModeTriggerInsideWindowLongerThan>(window, duration);
            }
            return std::make_unique<VirtualBlockModeTriggerInsideWindow>(window);
        case kTriggerKindOutsideWindow:
            if (longerThan) {
                return std::make_unique<VirtualBlockModeTriggerOutsideWindowLongerThan>(window, duration);
            }
            return std::make_unique<VirtualBlockModeTriggerOutsideWindow>(window);
        default:
            throw std::runtime_error("Trigger kind not supported!");
    }
}

}  // namespace Marlix
