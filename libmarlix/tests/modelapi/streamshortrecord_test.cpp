// A stream record shorter than two USB packets through the C interface: it is sampled a whole
// multiple faster where the instrument has such a rate, and the start fails plainly where it has
// none, leaving nothing running and the same rate startable with a record long enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "scenarioapi.h"

namespace modelapi::streamshortrecord {
namespace {

struct ShortRecord {
    const char* scenario;
    bool decimatesAtOneKilohertz;  // the instrument streams fast enough to sample 1 kHz a multiple faster
};

void PrintTo(const ShortRecord& record, std::ostream* out) {
    *out << record.scenario;
}

// Two packets of the largest size in samples of every channel, so no rate needs a multiple.
constexpr uint64_t kLongEnough = 2048;

class StreamShortRecord : public ScenarioApi, public testing::WithParamInterface<ShortRecord> {
  protected:
    void SetUp() override {
        ASSERT_NE(plug<Emulator::InstrumentBehind>(Marlix::Testing::shippedScenario(GetParam().scenario)), nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        ASSERT_EQ(ScpSetMeasureMode(scope, kStream), kStream);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch)
            ScpChSetEnabled(scope, ch, 1);
    }
};

// At the highest stream rate no multiple exists: one sample per record is refused as the header
// says, and the record that fills the packets starts at that rate.
TEST_P(StreamShortRecord, RefusedAtTheHighestRateThenStartsWithALongerRecord) {
    const double rate = ScpSetSampleFrequency(scope, ScpGetSampleFrequencyMax(scope));
    ASSERT_EQ(ScpSetRecordLength(scope, 1), 1u);
    EXPECT_EQ(ScpStart(scope), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(ScpIsRunning(scope), 0);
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

INSTANTIATE_TEST_SUITE_P(Models, StreamShortRecord,
                         testing::Values(ShortRecord{"vk1.ini", false}, ShortRecord{"vk2.ini", true},
                                         ShortRecord{"vk7.ini", true}, ShortRecord{"vk8.ini", true},
                                         ShortRecord{"rn4.ini", true}, ShortRecord{"lq930.ini", false}),
                         [](const testing::TestParamInfo<ShortRecord>& info) {
                             const std::string file = info.param.scenario;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
}  // namespace modelapi::streamshortrecord
