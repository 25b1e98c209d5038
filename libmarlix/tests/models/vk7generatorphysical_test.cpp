// What the emulated VK7 plays when the generator is driven through the front object as the
// measurement program drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/generator.h"
#include "emulator/generatordrive.h"
#include "vk7generatorbench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// Drives the emulated VK7 through the front Generator and checks what it plays: frequency,
// amplitude, offset, inversion, phase, square levels and burst length. FrontBench builds the
// instrument with a chosen calibration and wraps its hardware generator in the front object. The
// tests set values on the front, start it, and read a snapshot with drive(), whose levels hold one
// period. A snapshot doesn't follow later changes, so a new one is taken after each setting. The
// bench member comes before front, so front is destroyed first, while the instrument still exists.
struct FrontBench {
    explicit FrontBench(const Emulator::Vk7CalibrationOptions& options = {}) {
        bench.build(vk7CalibrationTree(options));
        front = ObjectRef<Generator>(new Generator(ObjectRef<AbstractHardwareGenerator>(bench.generator)));
        front->setSignalType(kSignalTypeSine);
        front->setAmplitudeAutoRanging(true);
    }
    // The body runs before the members are destroyed, so the output is switched off while front
    // and instrument both still exist.
    ~FrontBench() {
        if (front->getOutputOn())
            front->setOutputOn(false);
    }
    Emulator::GeneratorDrive drive() const { return bench.vk7->generator().drive(); }

    Vk7GeneratorBench bench;
    ObjectRef<Generator> front;
};

// The open-circuit peak of the fundamental at the terminal: the held levels' first harmonic, through
// the hold and the output low-pass.
double fundamentalAmplitude(const Emulator::GeneratorDrive& drive) {
    const std::size_t n = drive.levels.size();
    std::complex<double> sum;
    // This is the first bin of a Fourier sum over one period; a constant offset cancels out of it.
    for (std::size_t k = 0; k < n; ++k)
        sum += drive.levels[k] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    // Each level is held for one sample, which scales the fundamental by sin(x)/x: 0.9998 with 100
    // levels per period, but only 0.90 with 4.
    const double x = std::numbers::pi / static_cast<double>(n);
    const double hold = std::sin(x) / x;
    const double frequency = drive.sampleRate / static_cast<double>(n);
    // A first-order low-pass leaves 0.707 of the amplitude at its corner frequency; a corner of
    // zero or less means no filter is applied.
    const double lowPass = drive.lowPassHz > 0.0 ? 1.0 / std::hypot(1.0, frequency / drive.lowPassHz) : 1.0;
    // A sine of peak A sums to a magnitude of A * n / 2, so 2 / n turns the sum back into a peak.
    return 2.0 / static_cast<double>(n) * std::abs(sum) * hold * lowPass;
}

}  // namespace

TEST(Vk7GeneratorPhysical, PlayedFrequencyIsTheVerifiedFrequency) {
    FrontBench bench;
    bench.front->setAmplitude(1.0);
    bench.front->setFrequency(1000.0);
    bench.front->setOutputOn(true);
    ASSERT_TRUE(bench.front->start());
    constexpr int kSines = 200;
    for (int i = 0; i < kSines; ++i) {
        // The steps are geometric, and dividing by kSines - 1 puts the last one on the end point:
        // i = 0 gives 20 Hz and i = 199 gives 20 * 1e5 = 2 MHz.
        const double wanted = 20.0 * std::pow(1e5, static_cast<double>(i) / (kSines - 1));  // 20 Hz to 2 MHz
        bench.front->setFrequency(wanted);
        const double verified = bench.front->getFrequency();
        const Emulator::GeneratorDrive drive = bench.drive();
        ASSERT_TRUE(drive.connected);
        // The levels hold one period, so the sample rate divided by their number is the frequency
        // at the terminal.
        const double played = drive.sampleRate / static_cast<double>(drive.levels.size());
        EXPECT_NEAR(played / verified, 1.0, 1e-7) << wanted;
    }
}

TEST(Vk7GeneratorPhysical, AmplitudesAreMetOnEveryRangeUpTo2MHz) {
    struct Case {
        double amplitude;
        double frequency;
    };
    FrontBench bench;
    bench.front->setOutputOn(true);
    ASSERT_TRUE(bench.front->start());
    // Auto ranging is on, so the amplitude alone decides the range; each amplitude is tried at a
    // low and at the highest frequency.
    for (const Case c : {Case{0.1, 1e3}, Case{1.0, 1e3}, Case{10.0, 1e3}, Case{0.1, 2e6}, Case{1.0, 2e6},
                         Case{10.0, 2e6}}) {
        bench.front->setAmplitude(c.amplitude);
        bench.front->setFrequency(c.frequency);
        EXPECT_NEAR(fundamentalAmplitude(bench.drive()) / c.amplitude, 1.0, 0.003)
            << c.amplitude << " V at " << c.frequency << " Hz";
    }

    // With this calibration the same 10 V at 2 MHz has to come out more than 1 percent low. That
    // shows the 0.3 percent tolerance above would notice if the correction were not applied.
    Emulator::Vk7CalibrationOptions noCutoffs;
    noCutoffs.fault = Emulator::Vk7CalibrationFault::NoCutoffs;
    FrontBench uncorrected(noCutoffs);
    uncorrected.front->setOutputOn(true);
    ASSERT_TRUE(uncorrected.front->start());
    uncorrected.front->setAmplitude(10.0);
    uncorrected.front->setFrequency(2e6);
    EXPECT_LT(fundamentalAmplitude(uncorrected.drive()) / 10.0, 0.99);
}

// With the three-row table the fine offset channel belongs to the gain stage and the offset is set in
// whole coarse steps: it holds to within one of them (the step, 24.8 V / 4096, and the rounding of the
// calibrated codes), not to the fine channel's resolution.
TEST(Vk7GeneratorPhysical, OffsetHoldsWithEitherFineTableWhileTheAmplitudeMoves) {
    struct Case {
        Emulator::Vk7FineOffsetTable table;
        double tolerance;
    };
    // The tolerances are 2 mV for the one-row table and 24.8 / 4096 = 6.05 mV for the three-row
    // table.
    for (const Case c : {Case{Emulator::Vk7FineOffsetTable::OneRow, 0.002},
                         Case{Emulator::Vk7FineOffsetTable::ThreeRows, 24.8 / 4096}}) {
        Emulator::Vk7CalibrationOptions options;
        options.fineTable = c.table;
        FrontBench bench(options);
        bench.front->setOffset(1.5);
        bench.front->setOutputOn(true);
        ASSERT_TRUE(bench.front->start());
        for (const double amplitude : {0.5, 1.0, 2.0, 5.0, 10.0}) {
            bench.front->setAmplitude(amplitude);
            const auto levels = bench.drive().levels;
            double mean = 0.0;
            // Over a whole period the sine sums to zero, so the mean of the levels is the offset.
            for (const double level : levels)
                mean += level / static_cast<double>(levels.size());
            EXPECT_NEAR(mean, 1.5, c.tolerance) << amplitude << " V, table " << static_cast<int>(c.table);
        }
    }
}

TEST(Vk7GeneratorPhysical, InvertPhaseSquareAndOutputOffShowAtTheTerminal) {
    FrontBench bench;
    bench.front->setAmplitude(1.0);
    bench.front->setFrequency(1000.0);
    bench.front->setOutputOn(true);
    ASSERT_TRUE(bench.front->start());
    const auto upright = bench.drive().levels;
    bench.front->setOutputInvert(true);
    const auto inverted = bench.drive().levels;
    // Both snapshots are read at the same index below, which needs equal lengths.
    ASSERT_EQ(inverted.size(), upright.size());
    EXPECT_NEAR(inverted[upright.size() / 4], -upright[upright.size() / 4], 1e-3);
    // A sine with phase 0 has its positive peak a quarter of the way through the period, so 1 V
    // has to show there.
    EXPECT_GT(upright[upright.size() / 4], 0.99);
    bench.front->setOutputInvert(false);

    // The phase is a fraction of the period: 0.25 moves the peak from n / 4 to the first level.
    bench.front->setPhase(0.25);
    const auto shifted = bench.drive();
    EXPECT_NEAR(shifted.levels.front(), *std::max_element(shifted.levels.begin(), shifted.levels.end()), 1e-3)
        << "starts at the positive peak";

    // The emphasis pair's flat level of 0.9 times the gain factor 1.11 meets the amplitude.
    bench.front->setPhase(0.0);
    bench.front->setSignalType(kSignalTypeSquare);
    bench.front->setAmplitude(5.0);
    bench.front->setFrequency(1e5);
    const auto square = bench.drive().levels;
    const std::size_t n = square.size();
    // A quarter and three quarters of the period are the middles of the high and low halves, away
    // from the emphasised samples at the edges.
    EXPECT_NEAR(square[n / 4], 5.0, 0.05);
    EXPECT_NEAR(square[3 * n / 4], -5.0, 0.05);

    bench.front->setOutputOn(false);
    EXPECT_FALSE(bench.drive().connected);
}

TEST(Vk7GeneratorPhysical, CountedBurstPlaysItsPeriodsThenEndsOnce) {
    FrontBench bench;
    HeardEvents heard;
    bench.bench.hearEvents(heard);
    bench.front->setAmplitude(1.0);
    bench.front->setFrequency(1000.0);
    bench.front->setMode(1);
    bench.front->setBurstCount(3);
    bench.front->setOutputOn(true);
    ASSERT_TRUE(bench.front->start());
    const Emulator::GeneratorDrive drive = bench.drive();
    const double period = static_cast<double>(drive.levels.size()) / drive.sampleRate;
    // Three periods of 1 kHz last 3 ms; the comparison is in periods of the frequency really
    // played, so its rounding doesn't matter.
    EXPECT_NEAR((drive.endTime - drive.startTime) / period, 3.0, 1e-9);
    EXPECT_TRUE(bench.front->isRunning());

    // The test moves the emulated time itself; one second past the end leaves the burst surely
    // finished when advance() looks.
    bench.bench.time = drive.endTime + 1.0;
    ASSERT_TRUE(bench.bench.vk7->advance());
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_FALSE(bench.bench.vk7->advance()) << "one end per burst";
    EXPECT_EQ(heard.all(), std::vector<uint32_t>{kHardwareEventBurstCompleted});
    EXPECT_FALSE(bench.front->isRunning());
    bench.bench.stopHearing(heard);
}
