#include "models/vk7/amplitudevk7.h"
#include "models/vk7/generatorfrequencyvk7.h"
#include "models/vk7/hardwaregeneratorverifyvk7.h"

#include "modelcapabilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Marlix;
using namespace Marlix::ModelTests;

namespace {

constexpr std::uint32_t kVk7Sine = 0;
constexpr std::uint32_t kVk7Square = 2;
constexpr std::uint32_t kNoise = 4;
constexpr std::uint32_t kVk7Arbitrary = 5;
constexpr std::uint32_t kPulse = 6;

class GeneratorVerifyVK7 : public testing::Test {
  protected:
    VerifyOn<HardwareGeneratorVerifyVK7, GeneratorInfo> generator{fillVK7Generator};
    const AbstractHardwareGeneratorVerify& verify = *generator;
};

TEST(GeneratorClockVK7, SettableClockOverTheBestDivider) {
    const struct {
        double rate;
        std::uint64_t divider;
        double clock;
    } cases[] = {
        {240e6, 1, 240e6},
        {1e6, 120, 120e6},                // the first divider that reaches 120 MHz hits it exactly
        {180e6, 1, 180e6},                // three quarters of the 2^30 steps
        {250e6, 1, 240e6},                // above the highest clock: the highest
        {500e6, 0, 240e6},                // no divider comes nearer than the clock itself
    };
    for (const auto& c : cases) {
        std::uint64_t divider = 99;
        EXPECT_DOUBLE_EQ(quantizeGeneratorClockVK7(c.rate, divider), c.clock) << c.rate;
        EXPECT_EQ(divider, c.divider) << c.rate;
    }
    // In steps of 240 MHz / 2^30: 216 MHz lies between two of them.
    std::uint64_t divider = 0;
    const double clock = quantizeGeneratorClockVK7(216e6, divider);
    EXPECT_EQ(divider, 1u);
    EXPECT_LT(clock, 216e6);
    EXPECT_GT(clock, 216e6 - 240e6 / 1073741824.0);
    const double steps = clock / 240e6 * 1073741824.0;
    EXPECT_NEAR(steps, std::round(steps), 1e-6);
}

TEST_F(GeneratorVerifyVK7, FrequencyPicksSamplesPerPeriodAndClock) {
    const struct {
        std::uint32_t signalType;
        std::uint32_t mode;
        double request;
        std::uint64_t length;
        double expected;
        std::uint64_t samples;
        std::uint32_t dividerLessOne;
    } cases[] = {
        {kVk7Sine, kFrequencyModeSignal, 1e3, 7, 1e3, 240000, 0},
        {kVk7Sine, kFrequencyModeSignal, 20.0, 7, 20.0, 262144, 33},
        {kVk7Sine, kFrequencyModeSignal, 1e6, 7, 1e6, 240, 0},
        {kVk7Sine, kFrequencyModeSignal, 2e6, 7, 2e6, 120, 0},
        {kVk7Sine, kFrequencyModeSignal, 25e6, 7, 25e6, 8, 0},
        {kVk7Square, kFrequencyModeSignal, 27e6, 7, 27e6, 8, 0},
        {kVk7Sine, kFrequencyModeSignal, 36e6, 7, 36e6, 6, 0},  // 6 samples, not a multiple of 4
        {kVk7Sine, kFrequencyModeSignal, 33e6, 7, 33e6, 6, 0},  // 7 samples play as 6
        // Arbitrary data keep their length while the clock can play them, else one period's worth.
        {kVk7Arbitrary, kFrequencyModeSignal, 1e3, 1000, 1e3, 1000, 119},
        {kVk7Arbitrary, kFrequencyModeSignal, 1e6, 1000, 1e6, 240, 0},
        {kVk7Arbitrary, kFrequencyModeSignal, 1e3, 200001, 1e3, 200000, 0},
        {kPulse, kFrequencyModeSignal, 1e3, 239990, 1e3, 239990, 0},
        {kVk7Arbitrary, kFrequencyModeSample, 1e6, 1000, 1e6, 1000, 119},
        {kNoise, kFrequencyModeSample, 2.4e8, 1000, 2.4e8, 1000, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t length = c.length;
        double clock = 0.0;
        std::uint32_t dividerLessOne = 99;
        EXPECT_DOUBLE_EQ(quantizeGeneratorFrequencyVK7(verify, c.request, c.mode, c.signalType, length, &clock,
                                                       &dividerLessOne),
                         c.expected)
            << "type " << c.signalType << ", mode " << c.mode << ", " << c.request;
        EXPECT_EQ(length, c.samples) << "type " << c.signalType << ", mode " << c.mode << ", " << c.request;
        EXPECT_EQ(dividerLessOne, c.dividerLessOne) << "type " << c.signalType << ", " << c.request;
        EXPECT_GE(clock, 120e6);
        EXPECT_LE(clock, 240e6);
    }
    // 1 kHz plays 240 000 samples from exactly 240 MHz.
    std::uint64_t length = 0;
    double clock = 0.0;
    EXPECT_EQ(quantizeGeneratorFrequencyVK7(verify, 1e3, kFrequencyModeSignal, kVk7Sine, length, &clock), 1e3);
    EXPECT_EQ(clock, 240e6);
    // No frequency mode, or no frequency: nothing to play, nothing written to the outputs.
    for (const double request : {1e3, 0.0, -1.0}) {
        const std::uint32_t mode = request == 1e3 ? kFrequencyModeNone : kFrequencyModeSignal;
        clock = -1.0;
        std::uint32_t dividerLessOne = 99;
        EXPECT_EQ(quantizeGeneratorFrequencyVK7(verify, request, mode, kVk7Sine, length, &clock, &dividerLessOne), 0.0);
        EXPECT_EQ(clock, -1.0);
        EXPECT_EQ(dividerLessOne, 99u);
    }
}

TEST(PulseDataLengthVK7, WholePulseSamplesGiveTheDutyCycle) {
    const struct {
        double frequency;
        double width;
        std::uint64_t expected;
    } cases[] = {
        {1e3, 100e-6, 239990},   // a pulse of 23 999 samples
        {1e5, 2.5e-6, 2396},
        {7e3, 10e-6, 34200},     // 7 % takes a pulse of a multiple of 7 samples: 2394
        {1e6, 100e-9, 230},      // periods too short for 3600 samples: the longest exact one
        {10.0, 10e-6, 1030000},  // long periods: the first pulse tried, 103 samples, is exact
        {1.0, 2e-6, 500000},     // one sample: the search stays below the longest pulse that fits, 2
        {1e3, 0.0, 1},
        {0.0, 1e-6, 1},
        {-1e3, 1e-6, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pulseDataLengthVK7(c.frequency, c.width), c.expected) << c.frequency << " Hz, " << c.width << " s";
    }
}

TEST_F(GeneratorVerifyVK7, AmplitudeInTheStepsOfItsRange) {
    EXPECT_DOUBLE_EQ(quantizeAmplitudeVK7(1.23456, 2), 1.235);
    EXPECT_DOUBLE_EQ(quantizeAmplitudeVK7(1.23456, 1), 1.2346);
    EXPECT_DOUBLE_EQ(quantizeAmplitudeVK7(1.23456, 0), 1.23456);
    EXPECT_DOUBLE_EQ(quantizeAmplitudeVK7(1.23456, 3), 1.235);
    const struct {
        double amplitude;
        bool autoRanging;
        std::uint32_t range;
        double offset;
        double expected;
    } cases[] = {
        {1.23456, true, 0, 0.0, 1.235},        // range 2 holds it
        {0.5, true, 0, 0.0, 0.5},
        {0.0123456, true, 2, 0.0, 0.01235},    // range 0 holds it
        {0.0123456, false, 2, 0.0, 0.012},
        {0.0123456, false, 1, 0.0, 0.0123},
        {5.0, false, 0, 0.0, 0.12},            // the range's top
        {20.0, true, 0, 0.0, 12.0},
        {20.0, true, 0, 10.0, 2.0},            // offset and amplitude share ±12 V
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(verify.verifyAmplitude(c.amplitude, kVk7Sine, c.autoRanging, c.range, c.offset), c.expected)
            << c.amplitude << (c.autoRanging ? " auto" : " range ") << c.range;
    }
}

TEST_F(GeneratorVerifyVK7, OffsetWidthEdgeTimeAndDataLength) {
    EXPECT_DOUBLE_EQ(verify.verifyOffset(1.23456, kVk7Sine, 0.0), 1.2346);
    EXPECT_DOUBLE_EQ(verify.verifyOffset(10.0, kVk7Sine, 5.0), 7.0);

    const struct {
        double width;
        double frequency;
        double expected;
    } widths[] = {
        {123.4567e-6, 1e3, 123.457e-6},
        {990e-9, 1e6, 980e-9},           // at most the period less the shortest pulse
        {100e-9, 3.3e6, 100e-9},
        {0.0123456789, 10.0, 0.0123457},  // 10^7 counts a second
        {1e-6, 0.0, 0.0},
    };
    for (const auto& c : widths) {
        EXPECT_DOUBLE_EQ(verify.verifyWidth(c.width, kPulse, c.frequency), c.expected)
            << c.width << " at " << c.frequency;
    }

    EXPECT_DOUBLE_EQ(verify.verifyEdgeTime(12.3456789012345e-9, kPulse, 1e3, 0.5, 100e-6, 0.0), 1.234568e-8);
    EXPECT_DOUBLE_EQ(verify.verifyLeadingEdgeTime(12.3456789012345e-9, kPulse, 1e3, 0.5, 100e-6, 0.0), 1.234568e-8);
    EXPECT_DOUBLE_EQ(verify.verifyTrailingEdgeTime(1e-9, kPulse, 1e3, 0.5, 100e-6, 0.0), 8e-9);
    EXPECT_EQ(verify.verifyEdgeTime(12e-9, kVk7Arbitrary, 1e3, 0.5, 100e-6, 0.0), 0.0);

    const struct {
        std::uint64_t length;
        std::uint64_t expected;
    } lengths[] = {{200001, 200000}, {131073, 131072}, {131071, 131071}, {7, 7}, {0, 1}, {0x5000000, 0x4000000}};
    for (const auto& c : lengths) {
        EXPECT_EQ(verify.verifyDataLength(c.length, kVk7Arbitrary), c.expected) << c.length;
    }
}

TEST_F(GeneratorVerifyVK7, FrequencyOfEachSignalType) {
    EXPECT_EQ(verify.verifyFrequency(1e3, kFrequencyModeSignal, kVk7Sine, 7, 0.0), 1e3);
    EXPECT_EQ(verify.verifyFrequency(5e7, kFrequencyModeSignal, kVk7Sine, 7, 0.0), 3e7);
    // The pulse plays the samples per period of its width: 239 990 of them at 1 kHz and 100 µs.
    EXPECT_EQ(verify.verifyFrequency(1e3, kFrequencyModeSignal, kPulse, 7, 100e-6), 1e3);
    EXPECT_DOUBLE_EQ(verify.verifyFrequency(1e6, kFrequencyModeSample, kVk7Arbitrary, 1000, 0.0), 1e6);
    EXPECT_EQ(verify.verifyFrequency(1e3, kFrequencyModeNone, 3, 7, 0.0), 0.0);
}

TEST_F(GeneratorVerifyVK7, BurstSegmentsDivideTheSamplesPerPeriod) {
    const struct {
        std::uint32_t signalType;
        std::uint32_t mode;
        std::uint64_t count;
        std::uint64_t expected;
    } cases[] = {
        // A 1 kHz sine plays 240 000 samples: 12 divides them, 10 and 20 would divide 1000.
        {kVk7Sine, kFrequencyModeSignal, 13, 12},
        {kVk7Sine, kFrequencyModeSignal, 16, 16},
        // Arbitrary data at a set sample rate keep their length of 1000.
        {kVk7Arbitrary, kFrequencyModeSample, 13, 10},
        {kVk7Arbitrary, kFrequencyModeSignal, 13, 10},
        {kVk7Sine, kFrequencyModeSignal, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify.verifyBurstSegmentCount(c.count, c.signalType, c.mode, 1e3, 1000), c.expected)
            << "type " << c.signalType << ", mode " << c.mode << ", count " << c.count;
    }
}

}  // namespace
