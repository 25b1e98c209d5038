// A block record's facts through the C interface on every model: what triggered it (one meaning of
// the flags on every model), how many of its pre-samples are valid, and that both hold from data
// ready until the next start, fetches included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "recordapi/modelbench.h"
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
    bool triggered;
    bool timedOut;
};

// The flags a record reads: triggered once its trigger point is set, whatever set it; time-out
// triggered when no trigger source set it (a time-out of 0 takes the record at once).
const Case kCases[] = {
    {"level met", Trigger::Level, 1.0, true, false},
    {"level met, time-out 0", Trigger::Level, 0.0, true, true},
    {"level never met", Trigger::LevelNeverMet, 0.05, true, true},
    {"no trigger source, time-out 0", Trigger::None, 0.0, true, true},
    {"no trigger source, time-out 0.05 s", Trigger::None, 0.05, true, true},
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
                ASSERT_TRUE(measure(20s)) << LibGetLastStatusStr();
                const uint64_t valid = ScpGetValidPreSampleCount(scope);
                EXPECT_LE(valid, 2000u);
                for (int fetched = 0; fetched < 2; ++fetched) {
                    SCOPED_TRACE(fetched == 0 ? "before the fetch" : "after the fetch");
                    EXPECT_EQ(ScpIsTriggered(scope), s.triggered ? 1 : 0);
                    EXPECT_EQ(ScpIsTimeOutTriggered(scope), s.timedOut ? 1 : 0);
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
            setUp({"no trigger", Trigger::None, timeOut, true, true});
            ASSERT_TRUE(measure(20s)) << "no record";
            EXPECT_EQ(ScpIsTriggered(scope), 1);
            EXPECT_EQ(ScpIsTimeOutTriggered(scope), 1);
            EXPECT_FALSE(fetch({lq930.output}, kLength).empty()) << LibGetLastStatusStr();
        }
    });
}

}  // namespace
}  // namespace recordapi::recordfacts
