/*
 * Checks how the VK1 generator turns requested frequencies, offsets and data lengths into values
 * its hardware can hold. The quantizers fill a GeneratorFrequencyCodeVK1 with a clock code, a
 * divider and a phase increment, and change the frequency they are given to the one those settings
 * produce. The tables hold both sides, so a wrong code and a wrong reported frequency each show
 * up. The last test asks for the same roundings through the AbstractHardwareGeneratorVerify
 * interface, where the limits of GeneratorInfo apply before the rounding.
 */
#include "models/vk1/datalengthvk1.h"
#include "models/vk1/generatorfrequencyvk1.h"
#include "models/vk1/hardwaregeneratorverifyvk1.h"

#include "modelcapabilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using namespace Marlix;
using namespace Marlix::ModelTests;

namespace {

constexpr std::uint32_t kSine = 0;
constexpr std::uint32_t kSquare = 2;
constexpr std::uint32_t kArbitrary = 5;

// One row of a table: expected is the frequency the hardware really plays, and the last three
// fields are the settings that give it.
struct FrequencyCodeCase {
    double request;
    double expected;
    std::uint32_t increment;
    std::uint8_t clockCode;
    std::uint16_t divider;
};

// Compares the frequency after quantizing and the three settings behind it. The checks do not stop
// at a failure, and each prints the request, which is what identifies the row.
void expectCode(const GeneratorFrequencyCodeVK1& code, double frequency, const FrequencyCodeCase& c) {
    EXPECT_DOUBLE_EQ(frequency, c.expected) << c.request;
    EXPECT_EQ(code.phaseIncrement(), c.increment) << c.request;
    EXPECT_EQ(code.clockCode, c.clockCode) << c.request;
    EXPECT_EQ(code.divider, c.divider) << c.request;
}

// A signal plays at clock x increment / 2^23, so clock / kSteps is the finest step a clock offers.
constexpr double kSteps = 8388608.0;  // 2^23

TEST(GeneratorFrequencyVK1, SignalFrequencyTakesTheSlowestClockThatResolvesIt) {
    VerifyOn<HardwareGeneratorVerifyVK1, GeneratorInfo> generator(fillVK1Generator);
    // Lowered from the usual 1 mHz so that the 1e-5 Hz row reaches the clock choice instead of
    // being raised to the minimum first.
    generator.info.frequencyMin[kFrequencyModeSignal] = 1e-6;
    const FrequencyCodeCase cases[] = {
        // 50 MHz would step by 5.96 Hz, too coarse for 1 kHz; 5 MHz (clock 5) steps by 0.6 Hz.
        {1e3, 5e6 * 1678 / kSteps, 1678, 21, 0},
        {1e7, 50e6 * 1677722 / kSteps, 1677722, 17, 0},
        {0.5, 156250.0 * 27 / kSteps, 27, 25, 0},          // clock 9, a tenth resolved
        {0.001, 100e6 / 163840 * 14 / kSteps, 14, 29, 0},  // clock 13
        {1e-5, 100e6 / 2621440 * 2 / kSteps, 2, 30, 0},    // no clock is slow enough: clock 14
        {30e6, 50e6 * 4194304 / kSteps, 4194304, 17, 0},   // the maximum, 25 MHz
    };
    // For 1 kHz, 1000 / 5e6 x 2^23 is 1677.72, which rounds to 1678. The clock code is 16 plus the
    // clock number, so clock 5 gives 21, and the divider stays 0 for signals.
    for (const auto& c : cases) {
        GeneratorFrequencyCodeVK1 code;
        double frequency = c.request;
        quantizeSignalFrequencyVK1(code, frequency, generator.info);
        expectCode(code, frequency, c);
    }
    GeneratorFrequencyCodeVK1 code;
    double frequency = 1e3;
    quantizeSignalFrequencyVK1(code, frequency, generator.info);
    EXPECT_NEAR(frequency, 1000.166, 1e-3);
    // The increment is stored low byte first: 1678 is 0x00068E, so the bytes are 0x8E, 0x06 and
    // 0x00.
    EXPECT_EQ(code.increment[0], 1678 & 0xFF);
    EXPECT_EQ(code.increment[1], 1678 >> 8);
    EXPECT_EQ(code.increment[2], 0);
}

// An undivided clock has code 16 plus its number, as for signals; a divided one has 32 plus its
// number. The divider field holds the count less one, so 25 MHz / 25 is stored as 24, except in
// the 3.3 MHz row, where 10 MHz / 3 is stored as 3.
TEST(GeneratorFrequencyVK1, SampleRateFromAClockOrADividedMainClock) {
    const VerifyOn<HardwareGeneratorVerifyVK1, GeneratorInfo> generator(fillVK1Generator);
    const FrequencyCodeCase cases[] = {
        {25e6, 25e6, 8192, 18, 0},        // clock 2 exactly
        {50e6, 50e6, 8192, 17, 0},        // clock 1 exactly
        {1e6, 1e6, 8192, 33, 24},         // 25 MHz / 25
        {3e6, 3.125e6, 8192, 33, 7},      // 25 MHz / 8 before 12.5 MHz / 4
        {3.3e6, 10e6 / 3, 8192, 35, 3},   // behind the divider of 5 the count itself
        {0.5, 50e6 / 2560 / 19531, 8192, 42, 19530},  // the minimum of 1 Hz first
        // Above 25 MHz no divided clock reaches the rate: the undivided main clock stands.
        {40e6, 50e6, 8192, 17, 0},
    };
    for (const auto& c : cases) {
        GeneratorFrequencyCodeVK1 code;
        double frequency = c.request;
        // The 1000 samples play as 1024, so the increment is 2^23 / 1024 = 8192 in each row,
        // whatever the rate.
        quantizeGeneratorSampleRateVK1(code, frequency, 1000, generator.info);
        expectCode(code, frequency, c);
    }
}

// One full turn of the phase is 2^23, so a step of one sample is 2^23 over the length taken as a
// power of two: 1000 and 1024 both give 2^13. Length 0 gives the 2^22 of two samples. At 2^30
// samples the quotient falls below one and the increment is held at 1, since 0 would never
// advance.
TEST(GeneratorFrequencyVK1, SampleRateIncrementStepsOneSampleAtATime) {
    const VerifyOn<HardwareGeneratorVerifyVK1, GeneratorInfo> generator(fillVK1Generator);
    const struct {
        std::uint32_t length;
        std::uint32_t increment;
    } cases[] = {{0, 1u << 22}, {1, 1u << 23}, {1000, 1u << 13}, {1024, 1u << 13},
                 {262144, 1u << 5}, {1u << 30, 1}};
    for (const auto& c : cases) {
        GeneratorFrequencyCodeVK1 code;
        double frequency = 1e6;
        quantizeGeneratorFrequencyVK1(code, frequency, kFrequencyModeSample, c.length, generator.info);
        EXPECT_EQ(code.phaseIncrement(), c.increment) << c.length;
    }
}

// Only arbitrary data depend on the requested length, rounded to a power of two and held between 2
// and 262144. For sine and type 1 the symmetry decides: type 1 takes 16384 over the narrower part,
// so 0.25 needs 65536. A symmetry of 0 or close to it ends at the upper limit.
TEST(GeneratorFrequencyVK1, DataLengthIsAPowerOfTwo) {
    const struct {
        std::uint32_t signalType;
        double symmetry;
        std::uint32_t length;
        std::uint32_t expected;
    } cases[] = {
        {kArbitrary, 0.3, 1000, 1024},
        {kArbitrary, 0.3, 1, 2},
        {kArbitrary, 0.3, 500000, 262144},
        {kArbitrary, 0.3, 1024, 1024},
        {kSquare, 0.3, 7, 1024},
        {3, 0.3, 7, 2},
        {4, 0.3, 7, 262144},
        {kSine, 0.5, 7, 65536},   // pi x 16384 samples
        {kSine, 0.75, 7, 131072},  // the narrower quarter needs twice as many
        {kSine, 0.0, 7, 262144},
        {1, 0.5, 7, 32768},
        {1, 0.25, 7, 65536},
        {1, 1e-9, 7, 262144},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quantizeDataLengthVK1(c.signalType, c.symmetry, c.length), c.expected)
            << "type " << c.signalType << ", symmetry " << c.symmetry << ", length " << c.length;
    }
    for (const std::uint32_t signalType : {6u, 7u}) {
        try {
            quantizeDataLengthVK1(signalType, 0.5, 1000);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so type 7 is still tried after type 6.
            ADD_FAILURE() << "type " << signalType << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unsupported signal type");
        }
    }
}

TEST(GeneratorVerifyVK1, FrequencyOffsetAndDataLength) {
    const VerifyOn<HardwareGeneratorVerifyVK1, GeneratorInfo> generator(fillVK1Generator);
    const AbstractHardwareGeneratorVerify& verify = *generator;
    EXPECT_NEAR(verify.verifyFrequency(1e3, kFrequencyModeSignal, kSine, 1000, 0.0), 1000.166, 1e-3);
    EXPECT_DOUBLE_EQ(verify.verifyFrequency(1e-9, kFrequencyModeSignal, kSine, 1000, 0.0),
                     100e6 / 163840 * 14 / kSteps);  // the minimum of 1 mHz first
    // The rate rounds as in the sample rate table, and the 1 GHz request below ends at the fastest
    // clock.
    EXPECT_DOUBLE_EQ(verify.verifyFrequency(3e6, kFrequencyModeSample, kArbitrary, 1000, 0.0), 3.125e6);
    EXPECT_DOUBLE_EQ(verify.verifyFrequency(1e9, kFrequencyModeSample, kArbitrary, 1000, 0.0), 50e6);
    // Noise has no frequency mode: nothing to set.
    EXPECT_EQ(verify.verifyFrequency(1e3, kFrequencyModeNone, 4, 1000, 0.0), 0.0);
    // Sine has no sample rate mode, so the result is 0 although the mode itself is valid for other
    // types.
    EXPECT_EQ(verify.verifyFrequency(1e3, kFrequencyModeSample, kSine, 1000, 0.0), 0.0);

    const struct {
        double offset;
        double amplitude;
        double expected;
    } offsets[] = {{1.2349, 0, 1.23}, {-3.456, 0, -3.46}, {10.0, 5.0, 7.0}, {-20.0, 0, -12.0}};
    // Offsets round to steps of 0.01 V. Offset and amplitude share 12 V, so an amplitude of 5
    // leaves 12 - 5 = 7 for a requested 10.
    for (const auto& c : offsets) {
        EXPECT_DOUBLE_EQ(verify.verifyOffset(c.offset, kSine, c.amplitude), c.expected) << c.offset;
    }

    EXPECT_EQ(verify.verifyDataLength(1000, kArbitrary), 1024u);
    EXPECT_EQ(verify.verifyDataLength(1, kArbitrary), 2u);
    EXPECT_EQ(verify.verifyDataLength(500000, kArbitrary), 262144u);
    EXPECT_EQ(verify.verifyDataLength(1000, kSine), 262144u);  // asked without a symmetry
    EXPECT_THROW(verify.verifyDataLength(1000, 7), std::runtime_error);
}

}  // namespace
