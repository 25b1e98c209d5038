// A block record's facts through the C interface on every model: what triggered it (one meaning of
// the flags on every model), how many of its pre-samples are valid, and that both hold from data
// ready until the next start, fetches included.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "recordapi/modelbench.h"
#include "sinefit.h"
#include "watchdog.h"

namespace recordapi::recordfacts {
namespace {

using namespace std::chrono_literals;

const char* const kDivider = "series 1 kOhm, node out, shunt 1 kOhm";
constexpr double kHertz = 1000.0;
constexpr double kRate = 100e3;
constexpr uint64_t kLength = 5000;

enum class Trigger { Level, LevelNeverMet, None };

struct Case {
    const char* name;
    Trigger trigger;
    double timeOut;
    bool force;  // ScpForceTrigger right after the start
    bool triggered;
    bool timedOut;
    bool forced;
};

// The flags a record reads: triggered once its trigger point is set, whatever set it; time-out
// triggered when no trigger source set it (a time-out of 0 takes the record at once); force
// triggered when the caller's force set it, and then only that.
const Case kCases[] = {
    {"level met", Trigger::Level, 1.0, false, true, false, false},
    {"level met, time-out 0", Trigger::Level, 0.0, false, true, true, false},
    {"level never met", Trigger::LevelNeverMet, 0.05, false, true, true, false},
    {"no trigger source, time-out 0", Trigger::None, 0.0, false, true, true, false},
    {"no trigger source, time-out 0.05 s", Trigger::None, 0.05, false, true, true, false},
    {"level never met, no time-out, forced", Trigger::LevelNeverMet, -1.0, true, true, false, true},
};

class RecordFacts : public ModelBench {
  protected:
    void setUp(const Case& s) {
        const auto ch = static_cast<uint16_t>(model->output);
        ScpSetMeasureMode(scope, kBlock);
        ScpChSetRange(scope, ch, 1.0);
        ScpSetSampleFrequency(scope, kRate);
        ScpSetRecordLength(scope, kLength);
        ScpSetPreSampleRatio(scope, 0.4);
        ScpSetTriggerTimeOut(scope, s.timeOut);
        ScpChTrSetEnabled(scope, ch, s.trigger == Trigger::None ? 0 : 1);
        ScpChTrSetKind(scope, ch, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevelMode(scope, ch, MARLIX_TRIGGERLEVELMODE_RELATIVE);
        ScpChTrSetLevel(scope, ch, 0, s.trigger == Trigger::LevelNeverMet ? 0.99 : 0.5);
        ScpChTrSetHysteresis(scope, ch, 0, 0.05);
    }
};

TEST_F(RecordFacts, TheFlagsMeanTheSameOnEveryModelAndHoldUntilTheNextStart) {
    for (const Model& m : allModels()) {
        SCOPED_TRACE(m.name);
        withWatchdog(m.name, 300s, [&] {
            plug(m, kDivider, kHertz);
            for (const Case& s : kCases) {
                SCOPED_TRACE(s.name);
                setUp(s);
                ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
                if (s.force) {
                    EXPECT_EQ(ScpForceTrigger(scope), 1) << LibGetLastStatusStr();
                }
                ASSERT_TRUE(Marlix::Testing::waitForData(scope, 20s)) << "no record";
                const uint64_t valid = ScpGetValidPreSampleCount(scope);
                EXPECT_LE(valid, 2000u);
                for (int fetched = 0; fetched < 2; ++fetched) {
                    SCOPED_TRACE(fetched == 0 ? "before the fetch" : "after the fetch");
                    EXPECT_EQ(ScpIsTriggered(scope), s.triggered ? 1 : 0);
                    EXPECT_EQ(ScpIsTimeOutTriggered(scope), s.timedOut ? 1 : 0);
                    EXPECT_EQ(ScpIsForceTriggered(scope), s.forced ? 1 : 0);
                    // The channel is the only other source: it took the record when nothing else did.
                    EXPECT_EQ(ScpChTrIsTriggered(scope, static_cast<uint16_t>(m.output)),
                              s.triggered && !s.timedOut && !s.forced ? 1 : 0);
                    EXPECT_EQ(ScpGetValidPreSampleCount(scope), valid);
                    if (fetched == 0) {
                        EXPECT_FALSE(fetch({m.output}, kLength).empty()) << LibGetLastStatusStr();
                    }
                }
            }
            unplugAll();
        });
    }
}

// A channel trigger met by every sample once the instrument arms, and a force right after the
// start: the record names the one that took it. A force answered true, taken while the instrument
// still measured its pre-samples, wins over the channel met where it arms; one answered false came
// after the channel had triggered (a model that arms at once).
TEST_F(RecordFacts, AForceAnsweredTrueTakesTheRecordAndOneRefusedLeavesItToTheChannel) {
    for (const Model& m : allModels()) {
        SCOPED_TRACE(m.name);
        withWatchdog(m.name, 300s, [&] {
            plug(m, kDivider, kHertz);
            const auto ch = static_cast<uint16_t>(m.output);
            setUp({"window", Trigger::Level, -1.0, true, true, false, true});
            if ((ScpChTrGetKinds(scope, ch) & MARLIX_TRIGGERKIND_IN_WINDOW) != 0) {
                // A window over the whole range.
                ASSERT_EQ(ScpChTrSetKind(scope, ch, MARLIX_TRIGGERKIND_IN_WINDOW), MARLIX_TRIGGERKIND_IN_WINDOW);
                ScpChTrSetLevel(scope, ch, 0, 1.0);
                ScpChTrSetLevel(scope, ch, 1, 0.0);
                // Nearly half a second of pre-samples, which all ones holds off a model with a
                // hold-off for: there the force comes first however busy the machine.
                ScpSetSampleFrequency(scope, kRate / 10);
                ScpSetPreSampleRatio(scope, 0.9);
                if (ScpHasTriggerHoldOff(scope) != 0) {
                    ScpSetTriggerHoldOffCount(scope, ~uint64_t{0});
                }
                ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
                const uint8_t forced = ScpForceTrigger(scope);
                ASSERT_TRUE(Marlix::Testing::waitForData(scope, 20s)) << "no record";
                EXPECT_EQ(ScpIsTriggered(scope), 1);
                EXPECT_EQ(ScpIsForceTriggered(scope), forced);
                EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0);
                EXPECT_EQ(ScpChTrIsTriggered(scope, ch), forced != 0 ? 0 : 1);
            }
            unplugAll();
        });
    }
}

struct PreSampleCase {
    const char* name;
    Trigger trigger;
    double timeOut;
    bool allMeasured;  // the trigger comes long after the instrument measured every pre-sample
};

// At once, where the instrument has measured nothing before the trigger point; after a time-out of
// more samples than the pre-samples; or as the model takes a record without a trigger source.
const PreSampleCase kPreSampleCases[] = {
    {"no trigger source, time-out 0", Trigger::None, 0.0, false},
    {"level never met, time-out 0.05 s", Trigger::LevelNeverMet, 0.05, true},
    {"no trigger source, time-out 0.05 s", Trigger::None, 0.05, false},
};

// The pre-samples a record counts valid were measured: they continue the sine its post-trigger
// samples show, which neither the converter's lowest code nor any other constant does.
TEST_F(RecordFacts, ThePreSamplesCountedValidFollowTheSourceOnEveryModel) {
    constexpr uint64_t kPreSamples = kLength / 2;
    for (const Model& m : allModels()) {
        SCOPED_TRACE(m.name);
        withWatchdog(m.name, 300s, [&] {
            plug(m, kDivider, kHertz);
            const auto ch = static_cast<uint16_t>(m.output);
            for (const PreSampleCase& c : kPreSampleCases) {
                SCOPED_TRACE(c.name);
                setUp({c.name, c.trigger, c.timeOut, false, true, true, false});
                ScpSetPreSampleRatio(scope, 0.5);
                ASSERT_EQ(ScpGetPreSampleRatio(scope), 0.5);
                ASSERT_TRUE(measure(20s)) << LibGetLastStatusStr();
                const uint64_t valid = ScpGetValidPreSampleCount(scope);
                ASSERT_LE(valid, kPreSamples);
                if (c.allMeasured) {
                    EXPECT_EQ(valid, kPreSamples);
                }
                const auto records = fetch({m.output}, kLength);
                ASSERT_FALSE(records.empty()) << LibGetLastStatusStr();
                const std::vector<float>& x = records[0];
                const std::vector<float> after(x.begin() + kPreSamples, x.end());
                const double rate = ScpGetSampleFrequency(scope);
                const double hertz = leastSquaresSine(after, rate).hertz;
                ASSERT_GT(hertz, 0.0) << "no sine after the trigger point";
                const std::complex<double> phasor = phasorOf(after, hertz, rate);
                const double omega = 2.0 * std::numbers::pi * hertz / rate;
                const auto sineAt = [&](double k) { return std::real(phasor * std::polar(1.0, omega * k)); };
                double offset = 0.0;
                for (std::size_t k = 0; k < after.size(); ++k)
                    offset += after[k] - sineAt(static_cast<double>(k));
                offset /= static_cast<double>(after.size());
                // A few codes of the coarsest resolution, and the noise.
                const double tolerance = 0.02 * std::abs(phasor) + 4.0 * 2.0 * ScpChGetRange(scope, ch) / 256.0;
                uint64_t off = 0;
                for (uint64_t k = kPreSamples - valid; k < kPreSamples; ++k) {
                    const double expected = sineAt(static_cast<double>(k) - static_cast<double>(kPreSamples)) + offset;
                    if (std::abs(x[k] - expected) > tolerance)
                        ++off;
                }
                EXPECT_EQ(off, 0u) << "of " << valid << " valid pre-samples, " << off << " do not follow the source";
            }
            unplugAll();
        });
    }
}

// A stream-only model emulates its block mode over the stream: without any channel trigger it takes
// the record at once, as a free-running block measurement does, even with no time-out at all.
TEST_F(RecordFacts, WithoutAChannelTriggerTheStreamOnlyModelTakesItsRecordAtOnce) {
    const std::vector<Model> models = allModels();
    const Model& lq930 = models[5];
    ASSERT_STREQ(lq930.name, "LQ930");
    withWatchdog("LQ930 without a trigger", 120s, [&] {
        plug(lq930, kDivider, kHertz);
        for (const double timeOut : {-1.0, 0.0, 10.0}) {
            SCOPED_TRACE(timeOut);
            setUp({"no trigger", Trigger::None, timeOut, false, true, true, false});
            ASSERT_TRUE(measure(20s)) << "no record";
            EXPECT_EQ(ScpIsTriggered(scope), 1);
            EXPECT_EQ(ScpIsTimeOutTriggered(scope), 1);
            EXPECT_FALSE(fetch({lq930.output}, kLength).empty()) << LibGetLastStatusStr();
        }
    });
}

}  // namespace
}  // namespace recordapi::recordfacts
