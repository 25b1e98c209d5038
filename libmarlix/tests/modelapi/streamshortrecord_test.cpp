// A stream record shorter than two USB packets through the C interface: it is sampled a whole
// multiple faster where the instrument has such a rate, and the start fails plainly where it has
// none, leaving nothing running, the record before it ready and the same rate startable with a
// record long enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/lq930/scenariolq930.h"
#include "emulator/rn4/scenariorn4.h"
#include "emulator/vk1/scenariovk1.h"
#include "emulator/vk2/scenariovk2.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk8/scenariovk8.h"
#include "scenarioapi.h"

namespace modelapi::streamshortrecord {
namespace {

struct ShortRecord {
    const char* scenario;
    bool decimatesAtOneKilohertz;  // the instrument streams fast enough to sample 1 kHz a multiple faster
    void (*atItsOwnPace)(Emulator::Scenario&);
};

// A multiple of 1 kHz streams at up to megahertz: in real time a loaded machine lets that ring
// overflow, at the emulator's own pace the stream waits for its reader.
template <class Knobs>
void atItsOwnPace(Emulator::Scenario& scenario) {
    Marlix::Testing::adjustKeys<Knobs>(scenario, [](Knobs& knobs) { knobs.timeScale = 0.0; });
}

void PrintTo(const ShortRecord& record, std::ostream* out) {
    *out << record.scenario;
}

// Two packets of the largest size in samples of every channel, so no rate needs a multiple.
constexpr uint64_t kLongEnough = 2048;

class StreamShortRecord : public ScenarioApi, public testing::WithParamInterface<ShortRecord> {
  protected:
    void SetUp() override {
        ASSERT_NE(plug<Emulator::InstrumentBehind>(
                      Marlix::Testing::shippedScenario(GetParam().scenario, GetParam().atItsOwnPace)),
                  nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        ASSERT_EQ(ScpSetMeasureMode(scope, kStream), kStream);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch)
            ScpChSetEnabled(scope, ch, 1);
    }
};

// At the highest stream rate no multiple exists: one sample per record is refused as the header
// says, and the record that fills the packets starts at that rate.
TEST_P(StreamShortRecord, RefusedAtTheHighestRateThenStartsWithALongerRecord) {
    ASSERT_NO_FATAL_FAILURE(startRefusedForAShortStream());
    const double rate = ScpGetSampleFrequency(scope);
    ASSERT_EQ(ScpSetRecordLength(scope, kLongEnough), kLongEnough);
    ASSERT_EQ(ScpGetSampleFrequency(scope), rate);
    EXPECT_TRUE(measure()) << LibGetLastStatusStr();
    EXPECT_EQ(ScpStop(scope), 1);
}

// Where the instrument reaches a multiple of 1 kHz, one sample per record starts and arrives.
TEST_P(StreamShortRecord, OneSampleAtOneKilohertzWhereAMultipleExists) {
    ASSERT_EQ(ScpSetSampleFrequency(scope, 1000.0), 1000.0);
    ASSERT_EQ(ScpSetRecordLength(scope, 1), 1u);
    if (!GetParam().decimatesAtOneKilohertz) {
        EXPECT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
        EXPECT_EQ(ScpIsRunning(scope), 0);
        return;
    }
    ASSERT_TRUE(measure()) << LibGetLastStatusStr();
    std::vector<float> samples(4, 0.0f);
    float* buffers[] = {samples.data()};
    EXPECT_EQ(ScpGetData(scope, buffers, 1, 0, 4), 1u) << LibGetLastStatusStr();
    EXPECT_EQ(ScpStop(scope), 1);
}

// A refused start changes nothing the caller sees: the block record measured before it stays ready
// and is fetched whole.
TEST_P(StreamShortRecord, ARefusedStartKeepsTheUnfetchedRecordBeforeIt) {
    constexpr uint64_t kLength = 1000;
    ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
    ASSERT_EQ(ScpSetRecordLength(scope, kLength), kLength);
    ScpSetTriggerTimeOut(scope, 0.0);
    ASSERT_TRUE(measure()) << LibGetLastStatusStr();

    ASSERT_NO_FATAL_FAILURE(startRefusedForAShortStream());
    ASSERT_EQ(ScpIsDataReady(scope), 1);
    fetch(kLength);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << LibGetLastStatusStr();
}

INSTANTIATE_TEST_SUITE_P(Models, StreamShortRecord,
                         testing::Values(ShortRecord{"vk1.ini", false, atItsOwnPace<Emulator::Vk1ScenarioKnobs>},
                                         ShortRecord{"vk2.ini", true, atItsOwnPace<Emulator::Vk2ScenarioKnobs>},
                                         ShortRecord{"vk7.ini", true, atItsOwnPace<Emulator::Vk7ScenarioKnobs>},
                                         ShortRecord{"vk8.ini", true, atItsOwnPace<Emulator::Vk8ScenarioKnobs>},
                                         ShortRecord{"rn4.ini", true, atItsOwnPace<Emulator::Rn4ScenarioKnobs>},
                                         ShortRecord{"lq930.ini", false, atItsOwnPace<Emulator::Lq930ScenarioKnobs>}),
                         [](const testing::TestParamInfo<ShortRecord>& info) {
                             const std::string file = info.param.scenario;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
}  // namespace modelapi::streamshortrecord
