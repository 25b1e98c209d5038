// The record's trigger point on every model: with a rising or falling edge trigger at an absolute
// level on the output's sine, the sample at the trigger index (pre-samples in front of it) is the
// first one at or past the level, so it lies 0 to 1 sample after the interpolated crossing; the
// comparator works on codes, so the level's rounding to a code widens that by its slope. The same
// holds with the terminal's channel measuring alone, which a VK7 may sample in its two-channel
// layout, and the record names that channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recordapi/modelbench.h"
#include "watchdog.h"

namespace recordapi::triggerpoint {
namespace {

using namespace std::chrono_literals;

const char* const kDivider = "series 1 kOhm, node out, shunt 1 kOhm";
constexpr double kHertz = 1000.0;
constexpr double kRate = 40e3;
constexpr uint64_t kLength = 4000;
constexpr double kPreRatio = 0.5;
constexpr uint64_t kTriggerIndex = 2000;
// The samples before the trigger index the crossing is looked for among.
constexpr uint64_t kAround = 8;

// The crossing of the level in the edge's direction nearest the index, interpolated; a few samples
// either way, so that a trigger point off the crossing shows by how much. Only the valid samples
// before the index were measured.
std::optional<double> crossingNear(const std::vector<float>& x, uint64_t index, uint64_t valid, double level,
                                   bool rising) {
    std::optional<double> best;
    for (uint64_t k = index - std::min(kAround, valid) + 1; k <= index + kAround; ++k) {
        const double a = x[k - 1];
        const double b = x[k];
        if (rising ? a < level && b >= level : a > level && b <= level) {
            const double at = static_cast<double>(k - 1) + (level - a) / (b - a);
            if (!best ||
                std::abs(at - static_cast<double>(index)) < std::abs(*best - static_cast<double>(index)))
                best = at;
        }
    }
    return best;
}

class TriggerPoint : public ModelBench {};

// The sine's amplitude at the channel: the output node is the divider's, loaded by its input; the
// terminal carries the source behind 50 Ohm loaded by the divider and its own input.
double amplitudeAt(const Model& m, bool terminal) {
    const double outputLoad = 1000.0 * m.inputOhms / (1000.0 + m.inputOhms);
    const double divider = 1000.0 + outputLoad;
    if (!terminal)
        return kSourceVolts * outputLoad / (kSourceOhms + divider);
    const double terminalLoad = divider * m.inputOhms / (divider + m.inputOhms);
    return kSourceVolts * terminalLoad / (kSourceOhms + terminalLoad);
}

TEST_F(TriggerPoint, TheTriggerIndexIsTheFirstSamplePastTheLevelOnEveryModel) {
    for (const Model& m : allModels()) {
        for (const bool terminalAlone : {false, true}) {
            if (terminalAlone && m.terminal < 0)
                continue;
            SCOPED_TRACE(std::string(m.name) + (terminalAlone ? ", the terminal's channel alone" : ""));
            withWatchdog(m.name, 300s, [&] {
                plug(m, kDivider, kHertz);
                tune(kHertz);
                const int measured = terminalAlone ? m.terminal : m.output;
                const auto ch = static_cast<uint16_t>(measured);
                if (terminalAlone)
                    ScpChSetEnabled(scope, static_cast<uint16_t>(m.output), 0);
                const double amplitude = amplitudeAt(m, terminalAlone);
                ScpSetMeasureMode(scope, kBlock);
                ScpChSetRange(scope, ch, 1.3 * amplitude);
                const double range = ScpChGetRange(scope, ch);
                ScpSetSampleFrequency(scope, kRate);
                ASSERT_EQ(ScpGetSampleFrequency(scope), kRate);
                ScpSetRecordLength(scope, kLength);
                ASSERT_EQ(ScpGetRecordLength(scope), kLength);
                ScpSetPreSampleRatio(scope, kPreRatio);
                // Every pre-sample measured before a trigger counts, where the model has a hold-off.
                ScpSetTriggerHoldOffCount(scope, UINT64_MAX);
                const uint64_t holdOff = ScpHasTriggerHoldOff(scope) != 0
                                             ? std::min(ScpGetTriggerHoldOffCount(scope), kTriggerIndex)
                                             : 0;
                ScpSetTriggerTimeOut(scope, 1.0);
                ScpChTrSetEnabled(scope, ch, 1);
                ScpChTrSetLevelMode(scope, ch, MARLIX_TRIGGERLEVELMODE_ABSOLUTE);
                ScpChTrSetHysteresis(scope, ch, 0, 0.05);
                // One code of the coarsest resolution, in samples where the sine is slowest at the levels.
                const double code = 2.0 * range / std::ldexp(1.0, ScpGetResolution(scope));
                const double slope =
                    amplitude * 2.0 * std::numbers::pi * kHertz / kRate * std::sqrt(1.0 - 0.6 * 0.6);
                const double slack = 0.05 + code / slope;
                for (const bool rising : {true, false}) {
                    ScpChTrSetKind(scope, ch,
                                   rising ? MARLIX_TRIGGERKIND_RISING_EDGE : MARLIX_TRIGGERKIND_FALLING_EDGE);
                    for (const double fraction : {-0.6, -0.2, 0.2, 0.6}) {
                        SCOPED_TRACE(std::string(rising ? "rising at " : "falling at ") +
                                     std::to_string(fraction));
                        const double level = fraction * amplitude;
                        ScpChTrSetLevel(scope, ch, 0, level);
                        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
                        EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0);
                        EXPECT_EQ(ScpChTrIsTriggered(scope, ch), 1) << "the record does not name its channel";
                        // Without a hold-off an early edge leaves few measured pre-samples, yet one before
                        // it.
                        const uint64_t valid = ScpGetValidPreSampleCount(scope);
                        ASSERT_GE(valid, holdOff)
                            << "pre-samples measured before a trigger that must hold off";
                        ASSERT_GE(valid, 1u) << "a trigger on an edge before the first sample measured";
                        ASSERT_LE(valid, kTriggerIndex);
                        const auto data = fetch({measured}, kLength);
                        ASSERT_FALSE(data.empty()) << LibGetLastStatusStr();
                        const auto unmeasured = static_cast<std::ptrdiff_t>(kTriggerIndex - valid);
                        EXPECT_TRUE(std::all_of(data[0].begin(), data[0].begin() + unmeasured, [](float v) {
                            return v == 0.0F;
                        })) << "pre-samples that were not measured read other than 0";
                        const std::optional<double> crossing =
                            crossingNear(data[0], kTriggerIndex, valid, level, rising);
                        ASSERT_TRUE(crossing) << "no crossing next to the trigger index";
                        const double after = static_cast<double>(kTriggerIndex) - *crossing;
                        EXPECT_GE(after, -slack) << "samples after the crossing";
                        EXPECT_LE(after, 1.0 + slack) << "samples after the crossing";
                    }
                }
                unplugAll();
            });
        }
    }
}

}  // namespace
}  // namespace recordapi::triggerpoint
