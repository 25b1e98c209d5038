/*
 * Checks the synthesis of one generator period as 16-bit codes around the zero code 0x8000. The
 * settings choose the signal's shape, synthesizeWaveformVK7 fills the requested number of samples,
 * and for fast squares the pair from squareEmphasisVK7 goes in as an extra argument. Rotating to
 * the phase and clearing the two low bits are separate steps on the finished samples. Expected
 * codes therefore differ between tests that look at the synthesis alone, where the top is 0xFFFF,
 * and those that look at what the converter gets, where it is 0xFFFC.
 */
#include "models/vk7/waveformvk7.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "hardware/generatorinfo.h"
#include "hardware/generatorsettings.h"

using namespace Marlix;

namespace {

GeneratorSettings settingsFor(std::uint32_t signalType, double symmetry = 0.5) {
    GeneratorSettings settings;
    settings.signalType = static_cast<std::int32_t>(signalType);
    settings.symmetry = symmetry;
    return settings;
}

// What the DAC receives: the synthesised period with the low bits cleared.
std::vector<std::uint16_t> dacCodes(const GeneratorSettings& settings, std::uint64_t n,
                                    EmphasisPairVK7 emphasis = {}) {
    std::vector<std::uint16_t> samples = synthesizeWaveformVK7(settings, n, emphasis);
    // Clearing turns the top code 0xFFFF into 0xFFFC and the bottom code 0x0001 into 0x0000, which
    // is why tables built on this helper use those as peak and trough.
    clearLowBitsVK7(samples);
    return samples;
}

struct PointRow {
    double symmetry;
    std::uint64_t n;
    std::uint64_t index;
    std::uint16_t code;  // low bits cleared
};

void expectPoints(std::uint32_t signalType, const std::vector<PointRow>& rows) {
    for (const PointRow& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "symmetry " << row.symmetry << ", n " << row.n << ", sample " << row.index);
        const std::vector<std::uint16_t> samples = dacCodes(settingsFor(signalType, row.symmetry), row.n);
        // The length is asserted first because the index of the row is used unchecked on the next
        // line.
        ASSERT_EQ(samples.size(), row.n);
        EXPECT_EQ(samples[row.index], row.code);
    }
}

TEST(WaveformCodeVK7, SpansTheConverterFromOneToTheTop) {
    // The code is 0x8000 plus the value times 32767, rounded. So -1 gives 32768 - 32767 = 1, and
    // the two halves are equally tall.
    EXPECT_EQ(waveformCodeVK7(-1.0), 0x0001);
    EXPECT_EQ(waveformCodeVK7(0.0), 0x8000);
    EXPECT_EQ(waveformCodeVK7(1.0), 0xFFFF);
    EXPECT_EQ(waveformCodeVK7(0.5), 0x8000 + 16384);  // 16383.5 rounds away from zero
    EXPECT_EQ(waveformCodeVK7(-0.5), 0x8000 - 16384);
}

// For n = 8, sin(π/4) times 32767 rounds to 23170, giving 55938, which clears to 55936; its mirror
// 9598 clears to 9596. Six samples starting at the zero crossing would miss both peaks, so that
// period starts at the peak instead.
TEST(SineVK7, SymmetricShortPeriodsHoldSineOrCosine) {
    // n = 8: code(sin(kπ/4)), the period starts at the rising zero crossing.
    EXPECT_EQ(dacCodes(settingsFor(kSignalTypeSine), 8),
              (std::vector<std::uint16_t>{0x8000, 55936, 0xFFFC, 55936, 0x8000, 9596, 0x0000, 9596}));
    // n = 6: code(cos(kπ/3)), the samples carry the peaks.
    EXPECT_EQ(dacCodes(settingsFor(kSignalTypeSine), 6),
              (std::vector<std::uint16_t>{0xFFFC, 49152, 16384, 0x0000, 16384, 49152}));
}

TEST(SineVK7, AsymmetricFallsOverOneMinusSymmetryAndRisesOverTheRest) {
    // Symmetry 0.25 of 1024 samples gives a rise of 256, split over the ends of the period:
    // samples 0 to 128 and 896 to 1024. The fall takes the 768 between them and crosses zero at
    // 512. With symmetry 1 there is no fall, so the curve jumps from peak to trough between
    // samples 511 and 512.
    expectPoints(kSignalTypeSine, {
                                      // Rising zero crossing at 0, peak after s/2, falling zero
                                      // crossing half a period later, trough s/2 before the end.
                                      {0.25, 1024, 0, 0x8000},
                                      {0.25, 1024, 128, 0xFFFC},
                                      {0.25, 1024, 512, 0x8000},
                                      {0.25, 1024, 896, 0x0000},
                                      {0.75, 1024, 0, 0x8000},
                                      {0.75, 1024, 384, 0xFFFC},
                                      {0.75, 1024, 512, 0x8000},
                                      {0.75, 1024, 640, 0x0000},
                                      // Short periods start at the peak.
                                      {0.25, 4, 0, 0xFFFC},
                                      {0.25, 4, 1, 49152},
                                      {0.25, 4, 2, 16384},
                                      {0.25, 4, 3, 0x0000},
                                      // Without a rising or a falling part.
                                      {0.0, 1024, 0, 0xFFFC},
                                      {0.0, 1024, 512, 0x8000},
                                      {1.0, 1024, 0, 0x8000},
                                      {1.0, 1024, 511, 0xFFFC},
                                      {1.0, 1024, 512, 0x0000},
                                  });
}

TEST(TriangleVK7, RisesOverTheSymmetryFromTheZeroCode) {
    // The same layout with straight edges: at symmetry 0.25 the peak lies at 128 and the trough
    // 128 before the end. A pure rise leaves the zero code at 0 and is at the bottom at 512, from
    // where it climbs back to zero.
    expectPoints(kSignalTypeTriangle, {
                                          {0.5, 1024, 0, 0x8000},
                                          {0.5, 1024, 256, 0xFFFC},
                                          {0.5, 1024, 512, 0x8000},
                                          {0.5, 1024, 768, 0x0000},
                                          {0.25, 1024, 0, 0x8000},
                                          {0.25, 1024, 128, 0xFFFC},
                                          {0.25, 1024, 1024 - 128, 0x0000},
                                          // Short periods start at the peak.
                                          {0.5, 4, 0, 0xFFFC},
                                          {0.5, 4, 1, 0x8000},
                                          {0.5, 4, 2, 0x0000},
                                          {0.5, 4, 3, 0x8000},
                                          // Only a rise, or only a fall.
                                          {1.0, 1024, 0, 0x8000},
                                          {1.0, 1024, 512, 0x0000},
                                          {0.0, 1024, 0, 0xFFFC},
                                          {0.0, 1024, 512, 0x8000},
                                      });
}

TEST(SquareEmphasisVK7, OnlyFastSquaresUpTo10Point8Volts) {
    const EmphasisPairVK7 emphasis{0.05, 0.045};
    // The rows sit on the limits: 10 kHz itself gives no emphasis but 10000.001 Hz does, even at
    // amplitude 0, while 10.8 V still counts as inside. Other signal types get the empty pair at
    // any of the tested values.
    const struct {
        std::uint32_t signalType;
        double frequency;
        double amplitude;
        EmphasisPairVK7 pair;
    } rows[] = {
        {kSignalTypeSquare, 1e5, 5.0, emphasis},
        {kSignalTypeSquare, 1e5, 10.8, emphasis},
        {kSignalTypeSquare, 10000.001, 0.0, emphasis},
        {kSignalTypeSquare, 1e5, 11.0, {}},
        {kSignalTypeSquare, 1e4, 5.0, {}},
        {kSignalTypeSquare, 1e3, 5.0, {}},
        {kSignalTypeSine, 1e5, 5.0, {}},
        {kSignalTypePulse, 1e5, 5.0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.signalType << ", " << row.frequency << " Hz, "
                                        << row.amplitude << " V");
        EXPECT_EQ(squareEmphasisVK7(row.signalType, row.frequency, row.amplitude), row.pair);
    }
}

// Counts of equal codes from the first sample on: {code, how many}.
using Runs = std::vector<std::pair<std::uint16_t, std::uint64_t>>;

Runs runsOf(const std::vector<std::uint16_t>& samples) {
    Runs runs;
    for (std::uint16_t sample : samples) {
        // A new run starts at count 0 because the increment below counts its first sample as well.
        if (runs.empty() || runs.back().first != sample) {
            runs.emplace_back(sample, 0);
        }
        ++runs.back().second;
    }
    return runs;
}

// At symmetry 0.25, 250 of 1000 samples are high: one overshoot and 249 flat, then one undershoot
// and 749 flat. At symmetry 0 or 1 there is no edge to sharpen, yet the flat level keeps its
// reduced height.
TEST(SquareVK7, EmphasisOvershootsTheFirstSampleOfEachHalf) {
    const struct {
        const char* what;
        double frequency;
        double amplitude;
        double symmetry;
        Runs runs;
    } rows[] = {
        {"1 kHz", 1e3, 5.0, 0.5, {{0xFFFC, 500}, {0x0000, 500}}},
        {"100 kHz, 5 V", 1e5, 5.0, 0.5, {{0xFFFC, 1}, {62256, 499}, {328, 1}, {3276, 499}}},
        {"100 kHz, 11 V", 1e5, 11.0, 0.5, {{0xFFFC, 500}, {0x0000, 500}}},
        {"quarter high", 1e5, 5.0, 0.25, {{0xFFFC, 1}, {62256, 249}, {328, 1}, {3276, 749}}},
        {"never high", 1e5, 5.0, 0.0, {{3276, 1000}}},
        {"always high", 1e5, 5.0, 1.0, {{62256, 1000}}},
        {"never high, plain", 1e3, 5.0, 0.0, {{0x0000, 1000}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const EmphasisPairVK7 emphasis = squareEmphasisVK7(kSignalTypeSquare, row.frequency, row.amplitude);
        EXPECT_EQ(runsOf(dacCodes(settingsFor(kSignalTypeSquare, row.symmetry), 1000, emphasis)), row.runs);
    }
}

TEST(SquareVK7, LevelsBeforeTheLowBitsAreCleared) {
    // The high level is 65535 - 3277 = 62258 and the low level 1 + 3277 = 3278. The first high
    // sample adds a and returns to 65535; the first low sample subtracts b and lands on 329.
    const std::vector<std::uint16_t> samples =
        synthesizeWaveformVK7(settingsFor(kSignalTypeSquare), 1000, {0.05, 0.045});
    // a = 3277, b = 2949: the larger one sets both flat levels.
    EXPECT_EQ(runsOf(samples), (Runs{{0xFFFF, 1}, {62258, 499}, {329, 1}, {3278, 499}}));
    // With the pair swapped the flat levels stay, as the larger value still sets them. Now the
    // high side falls short of the top, 62258 + 2949 = 65207, and the low side reaches 1.
    const std::vector<std::uint16_t> swapped =
        synthesizeWaveformVK7(settingsFor(kSignalTypeSquare), 1000, {0.045, 0.05});
    EXPECT_EQ(runsOf(swapped), (Runs{{65207, 1}, {62258, 499}, {1, 1}, {3278, 499}}));
    const std::vector<std::uint16_t> plain = synthesizeWaveformVK7(settingsFor(kSignalTypeSquare), 4, {});
    EXPECT_EQ(plain, (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0x0001, 0x0001}));
}

TEST(DcVK7, HoldsTheZeroCode) {
    EXPECT_EQ(runsOf(synthesizeWaveformVK7(settingsFor(kSignalTypeDC), 1024, {})), (Runs{{0x8000, 1024}}));
}

// A pulse rises from the zero code 0x8000 to 0xFFFF and returns there, so it uses the upper half
// of the converter. The three counts mark the borders between edge, plateau and zero in the checks
// below.
struct PulseRow {
    const char* what;
    double leadingEdgeTime;
    double trailingEdgeTime;
    std::uint64_t rising;    // samples of the rising edge, the last of them may reach 0xFFFF
    std::uint64_t end;       // first sample back at zero
    std::uint64_t falling;   // samples of the falling edge before the end
    std::uint16_t first;     // sample 0
    std::uint16_t lastHigh;  // the last sample before the end
};

// An edge lasts 1.25 times its set time: 8e-8 s becomes 1e-7 s, or 10 samples. Half of each edge
// is added to the 100 high samples, so the mixed row ends at 5 + 100 + 1 = 106. One step of ten is
// 3276.7, which gives 36045 when rounded on the rise and 36044 when truncated on the fall.
TEST(PulseVK7, EdgesAddHalfTheirLengthToTheWidth) {
    // 1000 samples per period of 10 µs and a width of 1 µs: 100 high samples, 1e-8 s per sample.
    const PulseRow rows[] = {
        // 8e-8 s: 10 samples per edge; E = 10 + 100.
        {"long edges", 8e-8, 8e-8, 10, 110, 10, 36045, 36044},
        // Under 4e-8 s an edge loses part of the shortest edge time: 2e-8 s gives 2 samples, not 2.5.
        // The rising edge rounds, the falling edge truncates.
        {"short edges", 2e-8, 2e-8, 2, 102, 2, 49152, 49151},
        // The shortest edge time leaves 0.2 samples: a clean step.
        {"shortest edges", 8e-9, 8e-9, 0, 100, 0, 0xFFFF, 0xFFFF},
        {"mixed edges", 8e-8, 2e-8, 10, 106, 2, 36045, 49151},
    };
    for (const PulseRow& row : rows) {
        SCOPED_TRACE(row.what);
        GeneratorSettings settings = settingsFor(kSignalTypePulse);
        settings.frequency[kFrequencyModeSignal] = 1e5;
        settings.width = 1e-6;
        settings.leadingEdgeTime = row.leadingEdgeTime;
        settings.trailingEdgeTime = row.trailingEdgeTime;
        EXPECT_EQ(pulseHighLengthVK7(1000, settings.width, 1e5), 100u);
        const std::vector<std::uint16_t> samples = synthesizeWaveformVK7(settings, 1000, {});
        ASSERT_EQ(samples.size(), 1000u);
        EXPECT_EQ(samples[0], row.first);
        EXPECT_EQ(samples[row.end - 1], row.lastHigh);
        for (std::uint64_t i = 1; i < row.rising; ++i) {
            EXPECT_LT(samples[i - 1], samples[i]) << "rising at " << i;
        }
        // A clean step has no rising samples, and the index rising - 1 would wrap around to a huge
        // unsigned number.
        if (row.rising > 0) {
            EXPECT_EQ(samples[row.rising - 1], 0xFFFF);
        }
        for (std::uint64_t i = row.rising; i < row.end - row.falling; ++i) {
            EXPECT_EQ(samples[i], 0xFFFF) << "high at " << i;
        }
        // The first falling sample, at end - falling, is still at the top, so the comparison
        // starts one later. With long edges that means sample 100 is the top and 101 to 109 must
        // each be lower than the one before.
        for (std::uint64_t i = row.end - row.falling + 1; i < row.end; ++i) {
            EXPECT_GT(samples[i - 1], samples[i]) << "falling at " << i;
        }
        for (std::uint64_t i = row.end; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i], 0x8000) << "zero at " << i;
        }
    }
}

TEST(PulseVK7, AnEdgeLongerThanThePeriodStaysInsideIt) {
    // 100 samples of 1e-7 s; the leading edge would take 200 of them.
    GeneratorSettings settings = settingsFor(kSignalTypePulse);
    // At 10 µs per period the edge of 1.6e-5 s takes 2e-5 s, twice the period. Half of it alone is
    // already 100 samples, so the computed end of the pulse lies beyond the buffer and the writing
    // has to stop at the last sample.
    settings.frequency[kFrequencyModeSignal] = 1e5;
    settings.width = 1e-6;
    settings.leadingEdgeTime = 1.6e-5;
    settings.trailingEdgeTime = 8e-8;
    const std::vector<std::uint16_t> samples = synthesizeWaveformVK7(settings, 100, {});
    ASSERT_EQ(samples.size(), 100u);
    // The last sample, 99, is left out of the comparison, so nothing is promised about it here.
    for (std::uint64_t i = 1; i < 99; ++i) {
        EXPECT_LT(samples[i - 1], samples[i]) << "rising at " << i;
    }
    EXPECT_EQ(samples[98], 32768 + 16220);  // 99 of the edge's 200 steps of 32767 / 200
}

TEST(ArbitraryVK7, TakesTheDataResampledToTheLength) {
    std::vector<std::uint16_t> data{0x1000, 0x3000};
    // The buffer's size is in bytes, two for each sample, whereas dataLength below counts samples.
    // Buffer and settings hold plain pointers, so data has to stay in place until the last
    // synthesis.
    GeneratorDataBuffer buffer{data.data(), static_cast<std::uint32_t>(data.size() * 2)};
    GeneratorSettings settings = settingsFor(kSignalTypeArbitrary);
    settings.data = &buffer;
    settings.dataLength = data.size();
    EXPECT_EQ(synthesizeWaveformVK7(settings, 2, {}), data);
    // Four samples from two are read at positions 0, 0.5, 1 and 1.5. The second is interpolated to
    // 0x2000; the fourth lies past the last point and holds its value instead of blending back to
    // the first.
    EXPECT_EQ(synthesizeWaveformVK7(settings, 4, {}),
              (std::vector<std::uint16_t>{0x1000, 0x2000, 0x3000, 0x3000}));
}

TEST(SynthesisVK7, UnknownTypeIsNotSupported) {
    for (std::int32_t signalType : {7, 31, -1}) {
        SCOPED_TRACE(signalType);
        GeneratorSettings settings;
        settings.signalType = signalType;
        try {
            synthesizeWaveformVK7(settings, 1024, {});
            // Reached only when the call returns normally. The try block is there because the text
            // of the exception is checked, not just its type.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Signal type not supported!");
        }
    }
}

TEST(SynthesisVK7, NothingIsBuiltForNoSamples) {
    for (std::uint32_t signalType = 0; signalType < kSignalTypeCount; ++signalType) {
        SCOPED_TRACE(signalType);
        // No data buffer is attached here, so a type that reads one must give up on zero samples
        // before looking for it.
        EXPECT_TRUE(synthesizeWaveformVK7(settingsFor(signalType), 0, {0.05, 0.045}).empty());
    }
}

TEST(PhaseVK7, RotatesLeftByTheRoundedFractionOfThePeriod) {
    const struct {
        std::uint64_t n;
        double phase;
        std::uint16_t firstSample;  // the old index that becomes sample 0
    } rows[] = {
        {8, 0.0, 0}, {8, 0.25, 2}, {8, 0.26, 2}, {8, 0.5625, 5},  // 4.5 rounds away from zero
        {8, 1.0, 0}, {10, 0.3, 3}, {1, 0.7, 0},  {1000, 0.999, 999},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "n " << row.n << ", phase " << row.phase);
        std::vector<std::uint16_t> samples(row.n);
        // Each sample holds its own old index, so after the rotation the values tell directly
        // where they came from.
        std::iota(samples.begin(), samples.end(), std::uint16_t{0});
        // The shift is n times the phase, rounded and taken modulo n: 8 × 0.26 = 2.08 gives 2, and
        // 8 × 1.0 = 8 comes back to 0. A single sample at 0.7 rounds to a shift of 1, which is
        // also 0.
        rotateToPhaseVK7(samples, row.phase);
        for (std::uint64_t i = 0; i < row.n; ++i) {
            ASSERT_EQ(samples[i], (row.firstSample + i) % row.n) << "sample " << i;
        }
    }
    std::vector<std::uint16_t> none;
    // An empty period has to be caught before the modulo, which would divide by zero.
    rotateToPhaseVK7(none, 0.5);
    EXPECT_TRUE(none.empty());
}

TEST(PhaseVK7, AQuarterStartsTheSineAtItsPeak) {
    std::vector<std::uint16_t> samples = synthesizeWaveformVK7(settingsFor(kSignalTypeSine), 1024, {});
    // A quarter of 1024 is 256, so the old samples 256 and 768, peak and trough, become 0 and 512.
    rotateToPhaseVK7(samples, 0.25);
    clearLowBitsVK7(samples);
    EXPECT_EQ(samples[0], 0xFFFC);
    EXPECT_EQ(samples[512], 0x0000);
}

TEST(LowBitsVK7, OnlyTheTwoLowestAreCleared) {
    // The last value already has both bits clear and must stay as it is; 0x1236 loses just its 2
    // and becomes 0x1234.
    std::vector<std::uint16_t> samples{0xFFFF, 0x0001, 0x8003, 0x1236, 0x7FFC};
    clearLowBitsVK7(samples);
    EXPECT_EQ(samples, (std::vector<std::uint16_t>{0xFFFC, 0x0000, 0x8000, 0x1234, 0x7FFC}));
}

}  // namespace
