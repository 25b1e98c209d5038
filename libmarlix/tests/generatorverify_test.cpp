/*
 * Checks how a generator's verification object turns requested settings into values the device
 * accepts. The fixture fills the GeneratorInfo of a fake generator with limits, and the tests call
 * the verify functions through the object that this generator supplies. Some tests change the
 * limits between calls and expect the next result to follow, so the verification has to read the
 * info afresh rather than keep a copy. Most checks are table rows of inputs and an expected
 * result, with the inputs streamed so that a failing row can be identified.
 */
#include "hardware/hardwaregeneratorverify.h"

#include "fakes/fakegenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

// The largest finite double, used as a width request far beyond any period.
constexpr double kMax = std::numeric_limits<double>::max();
// Signal types also select an entry of the frequencyMax lists below: 0 gives sine 1e6, 6 gives
// pulse 5e6. Renumbering them means reordering the lists.
constexpr std::uint32_t kSine = 0;
constexpr std::uint32_t kDc = 3;
constexpr std::uint32_t kArbitrary = 5;
constexpr std::uint32_t kPulse = 6;

// Output of ±12 V shared by amplitude and offset, three amplitude ranges.
class GeneratorVerify : public testing::Test {
  protected:
    // The generator member has a default initializer, so it already exists when this body runs.
    GeneratorVerify() {
        GeneratorInfo& info = generator->info();
        info.amplitudeMin = 0.001;
        info.amplitudeMax = 12;
        // Held through a pointer because the list may be absent; the Amplitude test resets it to
        // check that case.
        info.amplitudeRanges = std::make_unique<std::vector<double>>(std::vector<double>{0.12, 1.2, 12});
        info.offsetMin = -12;
        info.offsetMax = 12;
        // With coupling on, the size of the offset plus the amplitude may not exceed 12, so an
        // offset of 10 leaves an amplitude of 2.
        info.amplitudeOffsetCoupled = true;
        info.outputValueMin = -12;
        info.outputValueMax = 12;
        // One minimum per frequency mode: 1e-3 in signal mode and 1 in sample mode.
        info.frequencyMin = {1e-3, 1};
        info.frequencyMax[kFrequencyModeSignal] = {1e6, 1e5, 1e5, 0, 1e6, 2e6, 5e6};
        info.frequencyMax[kFrequencyModeSample] = {240e6, 240e6, 240e6, 0, 240e6, 240e6, 240e6};
        info.phaseMin = 0;
        info.phaseMax = 1;
        info.symmetryMin = 0;
        info.symmetryMax = 1;
        // The minimum binds the pulse and also the rest of the period. At 1 MHz the period is 1000
        // ns, so widths run from 20 to 980 ns.
        info.widthMin = 20e-9;
        info.edgeTimeMin = 8e-9;
        info.dataLengthMin = 2;
        info.dataLengthMax = 65536;
        info.burstSampleCountMin = 1;
        info.burstSampleCountMax = 100;
    }

    // Writable access to the same info the verification reads; a change here affects the next
    // verify call.
    GeneratorInfo& info() { return generator->info(); }
    // Dereferences without a check, so the fake must have its verification object from
    // construction on.
    const AbstractHardwareGeneratorVerify& verify() const { return *generator->getGeneratorVerify(); }

    ObjectRef<FakeGenerator> generator{new FakeGenerator};
};

// The upper limit comes from the chosen range, or from amplitudeMax when auto ranging or when the
// range index is past the list. Coupling then lowers it by the size of the offset, and the request
// is clamped: 20 with offset 10 gives 12 - 10 = 2.
TEST_F(GeneratorVerify, Amplitude) {
    const struct {
        double amplitude;
        bool autoRanging;
        std::uint32_t range;
        double offset;
        bool coupled;
        double expected;
    } cases[] = {
        {5, false, 1, 0, true, 1.2},  // the range's top
        {5, false, 2, 0, true, 5},
        {5, false, 3, 0, true, 5},   // no such range: the overall maximum
        {20, true, 0, 0, true, 12},  // auto ranging: the overall maximum
        {0, true, 0, 0, true, 0.001},
        // Offset plus or minus amplitude stays inside ±12.
        {5, true, 0, 10, true, 2},
        {20, true, 0, 10, true, 2},
        {1, true, 0, 10, true, 1},
        {5, true, 0, -10, true, 2},
        {20, true, 0, 10, false, 12},
    };
    for (const auto& c : cases) {
        // Set for each row, because the rows share one info and a value from the row before would
        // carry over.
        info().amplitudeOffsetCoupled = c.coupled;
        EXPECT_DOUBLE_EQ(verify().verifyAmplitude(c.amplitude, kSine, c.autoRanging, c.range, c.offset),
                         c.expected)
            << c.amplitude << " range " << c.range << " offset " << c.offset;
    }
    // Range 0 would cap the result at 0.12 if the list were still there. Without a list just the
    // overall maximum of 12 applies, so 5 passes unchanged.
    info().amplitudeRanges.reset();
    EXPECT_EQ(verify().verifyAmplitude(5, kSine, false, 0, 0), 5.0);
}

// The mirror of the amplitude check: here the amplitude is given and the offset yields. Amplitude
// 5 leaves 12 - 5 = 7 on either side, so 10 becomes 7 and -10 becomes -7.
TEST_F(GeneratorVerify, Offset) {
    const struct {
        double offset;
        std::uint32_t signalType;
        double amplitude;
        bool coupled;
        double expected;
    } cases[] = {
        {10, kSine, 5, true, 7},  {-10, kSine, 5, true, -7}, {3, kSine, 5, true, 3},
        {10, kPulse, 5, true, 7}, {10, kDc, 5, true, 10},  // DC has no amplitude to make room for
        {20, kDc, 0, true, 12},   {-20, kDc, 0, true, -12},  {10, kSine, 5, false, 10},
    };
    for (const auto& c : cases) {
        info().amplitudeOffsetCoupled = c.coupled;
        EXPECT_DOUBLE_EQ(verify().verifyOffset(c.offset, c.signalType, c.amplitude), c.expected)
            << c.offset << " type " << c.signalType << " amplitude " << c.amplitude;
    }
}

// Frequency is clamped between the minimum of its mode and the maximum of its mode and signal
// type. A mode without limits, or type 7, which is past the seven list entries, gives 0 instead of
// the request.
TEST_F(GeneratorVerify, FrequencyPhaseSymmetry) {
    const struct {
        double frequency;
        std::uint32_t mode;
        std::uint32_t signalType;
        double expected;
    } cases[] = {
        {5e5, kFrequencyModeSignal, kSine, 5e5},    {5e6, kFrequencyModeSignal, kSine, 1e6},
        {5e6, kFrequencyModeSignal, kPulse, 5e6},   {1e-6, kFrequencyModeSignal, kSine, 1e-3},
        {0.5, kFrequencyModeSample, kArbitrary, 1}, {1e9, kFrequencyModeSample, kArbitrary, 240e6},
        {1e3, kFrequencyModeNone, kSine, 0},  // no limits to clamp to
        {1e3, kFrequencyModeSignal, 7, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(verify().verifyFrequency(c.frequency, c.mode, c.signalType, 0, 0), c.expected)
            << c.frequency << " mode " << c.mode << " type " << c.signalType;
    }
    // Phase and symmetry are clamped to 0..1 and do not wrap: 1.5 becomes 1, not 0.5. Exact
    // comparison works because each result is either a bound or the untouched input.
    EXPECT_EQ(verify().verifyPhase(-0.5, kSine), 0.0);
    EXPECT_EQ(verify().verifyPhase(0.25, kSine), 0.25);
    EXPECT_EQ(verify().verifyPhase(1.5, kSine), 1.0);
    EXPECT_EQ(verify().verifySymmetry(-0.5, kSine), 0.0);
    EXPECT_EQ(verify().verifySymmetry(0.75, kSine), 0.75);
    EXPECT_EQ(verify().verifySymmetry(1.5, kSine), 1.0);
}

// The longest width is the period less widthMin, so 990 ns at 1 MHz becomes 980 ns. A frequency of
// 0, below 0 or NaN has no usable period, and the answer is then 0 rather than the minimum width.
TEST_F(GeneratorVerify, Width) {
    const struct {
        double width;
        double frequency;
        double expected;
    } cases[] = {
        {990e-9, 1e6, 980e-9}, {500e-9, 1e6, 500e-9}, {1e-9, 1e6, 20e-9}, {0, 1e6, 20e-9},
        {kMax, 1e6, 980e-9},   {500e-9, 0, 0},        {500e-9, -1, 0},    {500e-9, NAN, 0},
    };
    for (const auto& c : cases) {
        // The limit is derived from the period and so carries rounding; the tolerance of 1e-15 s
        // is tiny next to the nanosecond values.
        EXPECT_NEAR(verify().verifyWidth(c.width, kPulse, c.frequency), c.expected, 1e-15)
            << c.width << " at " << c.frequency;
    }
}

// At 1 MHz a width of 900 ns leaves 100 ns, so the edges share 160 ns, and another edge of 100 ns
// leaves 60 ns. If the other edge takes more than the share, the result is 0 and not edgeTimeMin.
// Types other than pulse and a frequency of 0 also give 0 here.
TEST_F(GeneratorVerify, EdgeTimes) {
    // Both edges share 1.6 times the shorter part of the period.
    const struct {
        double edge;
        std::uint32_t signalType;
        double frequency;
        double width;
        double otherEdge;
        double expected;
    } cases[] = {
        {1e-3, kArbitrary, 1e6, 500e-9, 0, 0},    {1e-3, kPulse, 0, 500e-9, 0, 0},
        {1e-3, kPulse, 1e6, 500e-9, 0, 800e-9},   {1e-9, kPulse, 1e6, 500e-9, 0, 8e-9},
        {100e-9, kPulse, 1e6, 500e-9, 0, 100e-9}, {1, kPulse, 1e6, 100e-9, 100e-9, 60e-9},
        {1, kPulse, 1e6, 900e-9, 100e-9, 60e-9},  {1, kPulse, 1e6, 100e-9, 200e-9, 0},  // no room left
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(verify().verifyEdgeTime(c.edge, c.signalType, c.frequency, 0.5, c.width, c.otherEdge),
                    c.expected, 1e-15)
            << c.edge << " type " << c.signalType << " width " << c.width << " other " << c.otherEdge;
        // The leading and trailing variants must agree with the general function, as the limit is
        // the same whichever edge is asked for.
        EXPECT_NEAR(
            verify().verifyLeadingEdgeTime(c.edge, c.signalType, c.frequency, 0.5, c.width, c.otherEdge),
            c.expected, 1e-15);
        EXPECT_NEAR(
            verify().verifyTrailingEdgeTime(c.edge, c.signalType, c.frequency, 0.5, c.width, c.otherEdge),
            c.expected, 1e-15);
    }
}

// A plain clamp to 2..65536; the largest 64-bit request must end at the upper limit and not wrap.
TEST_F(GeneratorVerify, DataLength) {
    EXPECT_EQ(verify().verifyDataLength(0, kArbitrary), 2u);
    EXPECT_EQ(verify().verifyDataLength(100, kArbitrary), 100u);
    EXPECT_EQ(verify().verifyDataLength(UINT64_MAX, kArbitrary), 65536u);
}

// The result is the nearest count that divides the data evenly: 30 samples split into 5, 6 or 10
// segments, so 7 becomes 6 and 9 becomes 10. The upper limit is the exception, being accepted
// without dividing: for 14 samples it is 6.
TEST_F(GeneratorVerify, BurstSegmentCount) {
    const struct {
        std::uint64_t count;
        std::uint64_t dataLength;
        std::uint64_t samplesMin;
        std::uint64_t samplesMax;
        std::uint64_t expected;
    } cases[] = {
        {0, 12, 1, 100, 1},
        {6, 12, 1, 100, 6},
        {5, 12, 1, 100, 4},  // 4 and 6 equally near: the lower wins
        {5, 14, 2, 6, 6},    // the limit 6 stands without test and is nearer than 2
        {7, 30, 1, 100, 6},
        {9, 30, 1, 100, 10},
        {3, 7, 1, 100, 1},  // a prime: 1 is nearer than the limit 7
        {UINT64_MAX, 12, 1, 100, 12},
        {UINT64_MAX, 14, 2, 6, 6},
        {50, 64, 8, 100, 8},  // at most data length / fewest samples per segment
        // Data shorter than one segment, or no segment limits at all: one segment, no division by 0.
        {5, 1, 2, 100, 1},
        {4, 0, 1, 100, 1},
        {5, 12, 1, 0, 1},
        {5, 12, 0, 100, 4},
    };
    for (const auto& c : cases) {
        // Both limits are replaced for every row, including the zero values that must not lead to
        // a division by 0.
        info().burstSampleCountMin = c.samplesMin;
        info().burstSampleCountMax = c.samplesMax;
        EXPECT_EQ(
            verify().verifyBurstSegmentCount(c.count, kArbitrary, kFrequencyModeSignal, 1e3, c.dataLength),
            c.expected)
            << c.count << " of " << c.dataLength << " samples " << c.samplesMin << ".." << c.samplesMax;
    }
}

}  // namespace
