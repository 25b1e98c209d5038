// A record holds the channels that were on at its start, whatever is switched before it is fetched:
// a fetch writes those whole and leaves the buffer of a channel switched on since as the caller gave
// it, on every single model of more than one channel, in float and in raw fetches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "scenarioapi.h"
#include "watchdog.h"

namespace modelapi::recordchannels {
namespace {

constexpr uint64_t kLength = 1000;
constexpr float kUntouched = -7777.0f;
constexpr unsigned char kUntouchedByte = 0xEE;
constexpr std::size_t kLargestRawSample = 8;

struct Model {
    const char* scenario;
    uint8_t resolution;  // 0 keeps the model's
    double sampleFrequency;
};

void PrintTo(const Model& model, std::ostream* out) {
    *out << model.scenario;
}

class RecordChannels : public ScenarioApi, public testing::WithParamInterface<Model> {
  protected:
    // Block records taken at once (no trigger source, time-out 0), half of them pre-samples, so
    // that the fill of pre-samples the instrument did not record is crossed too.
    void plugAndSetUp() {
        const Model& model = GetParam();
        ASSERT_NE(plug<Emulator::InstrumentBehind>(Marlix::Testing::shippedScenario(model.scenario)),
                  nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        channels = ScpGetChannelCount(scope);
        ASSERT_GE(channels, 2u);
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        if (model.resolution != 0) {
            ASSERT_EQ(ScpSetResolution(scope, model.resolution), model.resolution);
        }
        for (uint16_t ch = 0; ch < channels; ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, kDcVolts);
            ScpChTrSetEnabled(scope, ch, 0);
        }
        for (uint16_t input = 0; input < DevTrGetInputCount(scope); ++input)
            DevTrInSetEnabled(scope, input, 0);
        ASSERT_EQ(ScpSetSampleFrequency(scope, model.sampleFrequency), model.sampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kLength), kLength);
        ScpSetPreSampleRatio(scope, 0.5);
        ScpSetTriggerTimeOut(scope, 0.0);
    }

    // Measures with `on` switched on, then switches `on` off and `off` on before the fetch.
    void measureThenSwap(uint16_t on, uint16_t off) {
        ScpChSetEnabled(scope, off, 0);
        ScpChSetEnabled(scope, on, 1);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        ASSERT_EQ(ScpChSetEnabled(scope, on, 0), 0);
        ASSERT_EQ(ScpChSetEnabled(scope, off, 1), 1);
    }

    uint16_t channels = 0;
};

TEST_P(RecordChannels, AFetchWritesTheChannelsOnAtTheStartAndNoOther) {
    plugAndSetUp();
    if (HasFatalFailure())
        return;
    withWatchdog(GetParam().scenario, kHangLimit, [&] {
        // Channel 1 measured, channel 0 switched on after the record.
        measureThenSwap(1, 0);
        std::vector<std::vector<float>> data(channels, std::vector<float>(kLength, kUntouched));
        std::vector<float*> buffers;
        for (auto& channel : data)
            buffers.push_back(channel.data());
        EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, 0, kLength), kLength) << LibGetLastStatusStr();
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            SCOPED_TRACE(ch);
            if (ch == 0) {
                EXPECT_EQ(std::count(data[ch].begin(), data[ch].end(), kUntouched), kLength);
                continue;
            }
            double minimum = 0.0;
            double maximum = 0.0;
            ScpChGetDataValueRange(scope, ch, &minimum, &maximum);
            EXPECT_EQ(
                std::count_if(data[ch].begin(), data[ch].end(),
                              [&](float v) { return std::isfinite(v) && v >= minimum && v <= maximum; }),
                kLength)
                << "in [" << minimum << ", " << maximum << "]";
        }

        // Channel 0 measured, channel 1 switched on after the record, fetched raw.
        measureThenSwap(0, 1);
        std::vector<std::vector<unsigned char>> raw(
            channels, std::vector<unsigned char>(kLength * kLargestRawSample, kUntouchedByte));
        std::vector<void*> rawBuffers;
        for (auto& channel : raw)
            rawBuffers.push_back(channel.data());
        EXPECT_EQ(ScpGetDataRaw(scope, rawBuffers.data(), channels, 0, kLength), kLength)
            << LibGetLastStatusStr();
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        EXPECT_EQ(std::count(raw[1].begin(), raw[1].end(), kUntouchedByte), raw[1].size());
        // Its samples take a byte at least each.
        EXPECT_LT(std::count(raw[0].begin(), raw[0].begin() + kLength, kUntouchedByte), kLength);
    });
}

INSTANTIATE_TEST_SUITE_P(Models, RecordChannels,
                         testing::Values(Model{"vk1.ini", 0, 1e6}, Model{"vk2d.ini", 0, 1e6},
                                         Model{"vk7.ini", 12, 1e6}, Model{"vk8.ini", 12, 1e6}),
                         [](const testing::TestParamInfo<Model>& info) {
                             std::string name = info.param.scenario;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace modelapi::recordchannels
