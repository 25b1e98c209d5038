// A VK7 input driven past its range, alone and as a chain member, read through the C interface:
// every sample lies within the value range reported for its channel, and the clipped stretches read
// the range's ends. The emulated converter reaches further below its zero code than full scale
// lies above it, as its calibration tells: those codes must not read past the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "watchdog.h"

namespace modelapi::vk7fullscale {
namespace {

namespace square = Marlix::Testing::square;
namespace chains = Marlix::Testing::chains;

// Every resolution's clock divides down to it exactly.
constexpr double kSampleFrequency = 781250.0;
constexpr uint64_t kRecordLength = 4000;
// A record holds an edge, so both ends of the square wave, of 1 V: past every range below.
constexpr double kSquareHertz = kSampleFrequency / (2.0 * kRecordLength * 3 / 4);

struct Case {
    uint8_t bits;
    double range;
};

// 8 bits keep the default codes, whose zero lies one code above the middle; the others take the
// calibrated codes.
const Case kCases[] = {{8, 0.2}, {12, 0.2}, {12, 0.8}, {14, 0.4}, {16, 0.2}, {16, 0.8}};

std::string nameOf(const Case& c) {
    return std::to_string(c.bits) + " bits, " + std::to_string(c.range) + " V";
}

// The record of a channel whose input is clipped at both ends.
void expectClippedAtTheRangeEnds(uint32_t scope, uint16_t ch, uint8_t bits, const std::vector<float>& record) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    double low = NAN;
    double high = NAN;
    ScpChGetDataValueRange(scope, ch, &low, &high);
    EXPECT_EQ(ScpChGetDataValueMin(scope, ch), low);
    EXPECT_EQ(ScpChGetDataValueMax(scope, ch), high);
    ASSERT_FALSE(record.empty());
    const auto [lowest, highest] = std::minmax_element(record.begin(), record.end());
    // As near to the range's ends as a float value comes.
    EXPECT_GE(*lowest, static_cast<float>(low)) << "at sample " << lowest - record.begin();
    EXPECT_LE(*highest, static_cast<float>(high)) << "at sample " << highest - record.begin();
    EXPECT_FLOAT_EQ(*lowest, static_cast<float>(low)) << "a clipped input reads the range's negative end";
    // The largest code may stand one code below full scale.
    const double codes = std::ldexp(1.0, bits);
    EXPECT_GE(*highest, high - 2.0 * (high - low) / codes) << "a clipped input reads full scale";
}

class Vk7FullScale : public ScenarioApi {
  protected:
    // Block mode on every channel of the opened oscilloscope, no trigger source: the time-out takes
    // the record at once, and all of it is measured.
    void setUp(const Case& c) {
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, kDcVolts);
            ASSERT_EQ(ScpChSetRange(scope, ch, c.range), c.range);
            ScpChTrSetEnabled(scope, ch, 0);
        }
        for (uint16_t input = 0; input < DevTrGetInputCount(scope); ++input)
            DevTrInSetEnabled(scope, input, 0);
        ASSERT_EQ(ScpSetResolution(scope, c.bits), c.bits);
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerTimeOut(scope, 0.0);
    }

    void measureEachCase() {
        for (const Case& c : kCases) {
            SCOPED_TRACE(nameOf(c));
            ASSERT_NO_FATAL_FAILURE(setUp(c));
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            const uint16_t channels = ScpGetChannelCount(scope);
            std::vector<std::vector<float>> data(channels, std::vector<float>(kRecordLength));
            std::vector<float*> buffers;
            for (std::vector<float>& record : data)
                buffers.push_back(record.data());
            ASSERT_EQ(ScpGetData(scope, buffers.data(), channels, 0, kRecordLength), kRecordLength)
                << LibGetLastStatusStr();
            for (uint16_t ch = 0; ch < channels; ++ch)
                expectClippedAtTheRangeEnds(scope, ch, c.bits, data[ch]);
        }
    }
};

TEST_F(Vk7FullScale, AClippedInputReadsTheRangeEnds) {
    ASSERT_NE(plug<Emulator::InstrumentBehind>(Marlix::Testing::shippedScenario("vk7.ini")), nullptr);
    ASSERT_NO_FATAL_FAILURE(square::driveAllWithSquare(*served, kSquareHertz, kSampleFrequency));
    ASSERT_NE(openOscilloscope(), 0u);
    withWatchdog("a VK7 driven past its range", std::chrono::seconds(300), [&] { measureEachCase(); });
}

TEST_F(Vk7FullScale, AClippedInputReadsTheRangeEndsOnEveryChainMember) {
    served = std::make_unique<Marlix::Testing::ServedScenario>(chains::cabledChain({chains::kVk7, chains::kVk7 + 1}));
    LibInit();
    LstUpdate();
    const uint32_t combined = chains::combinedSerial();
    ASSERT_NE(combined, 0u) << "no chain found";
    ASSERT_NO_FATAL_FAILURE(square::driveAllWithSquare(*served, kSquareHertz, kSampleFrequency));
    scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
    ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    ASSERT_EQ(ScpGetChannelCount(scope), 4);
    withWatchdog("a chain of two VK7 driven past its range", std::chrono::seconds(300), [&] { measureEachCase(); });
}

}  // namespace
}  // namespace modelapi::vk7fullscale
