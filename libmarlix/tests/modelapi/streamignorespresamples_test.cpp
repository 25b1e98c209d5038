// Pre-samples, a trigger delay and a hold-off belong to block mode: a ratio or delay left from a
// block measurement changes nothing in the stream that follows. Each model streams whole records of
// measured samples after a block set-up with every pre-sample asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "scenarioapi.h"

namespace modelapi::streamignorespresamples {
namespace {

struct LeftOver {
    double preSampleRatio;
    double triggerDelay;  // seconds
};

constexpr LeftOver kLeftOvers[] = {{1.0, 0.0}, {0.5, 0.0}, {0.5, 1e-3}};
constexpr uint64_t kRecordLength = 5000;

class StreamIgnoresPreSamples : public ScenarioApi, public testing::WithParamInterface<const char*> {};

TEST_P(StreamIgnoresPreSamples, AStreamAfterABlockSetUpDeliversWholeMeasuredRecords) {
    ASSERT_NE(plug<Emulator::InstrumentBehind>(Marlix::Testing::shippedScenario(GetParam())), nullptr);
    ASSERT_NE(openOscilloscope(), 0u);
    ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
    for (const LeftOver& left : kLeftOvers) {
        SCOPED_TRACE(testing::Message() << "pre-sample ratio " << left.preSampleRatio << ", delay " << left.triggerDelay);
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        ASSERT_EQ(ScpSetPreSampleRatio(scope, left.preSampleRatio), left.preSampleRatio);
        ScpSetTriggerDelay(scope, left.triggerDelay);
        ASSERT_EQ(ScpSetMeasureMode(scope, kStream), kStream);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const uint64_t length = ScpGetRecordLength(scope);
        std::vector<float> samples(length, NAN);
        float* buffers[] = {samples.data()};
        EXPECT_EQ(ScpGetData(scope, buffers, 1, 0, length), length) << LibGetLastStatusStr();
        EXPECT_EQ(ScpStop(scope), 1);
        double minimum = 0.0;
        double maximum = 0.0;
        ScpChGetDataValueRange(scope, 0, &minimum, &maximum);
        uint64_t outside = 0;
        for (float sample : samples)
            outside += std::isfinite(sample) && sample >= minimum && sample <= maximum ? 0 : 1;
        EXPECT_EQ(outside, 0u) << "of " << length << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, StreamIgnoresPreSamples,
                         testing::Values("vk1.ini", "vk2.ini", "vk7.ini", "vk8.ini", "rn4.ini", "lq930.ini"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string file = info.param;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
}  // namespace modelapi::streamignorespresamples
