// The analogue path from a generator's terminal through a circuit to the two inputs, checked
// against responses worked out here by hand: phasors of the circuit for sines, the closed-form
// periodic response of a first-order network for squares, dividers for resistive ladders.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "emulator/analoguepath.h"
#include "watchdog.h"

using namespace Marlix::Emulator;
using namespace std::chrono_literals;
using Complex = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRin = 1e6;
constexpr double kRs = 50.0;

Circuit circuitOf(const char* ladder, const char* receiver) {
    std::string error;
    const auto circuit = parseCircuit(ladder, receiver, error);
    EXPECT_TRUE(circuit) << ladder << ": " << error;
    return circuit.value_or(Circuit{});
}

GeneratorDrive driveOf(std::vector<double> levels, double sampleRate) {
    GeneratorDrive drive;
    drive.connected = true;
    drive.levels = std::move(levels);
    drive.sampleRate = sampleRate;
    return drive;
}

GeneratorDrive sineDrive(std::size_t levels, double sampleRate, double amplitude = 1.0) {
    std::vector<double> values(levels);
    for (std::size_t k = 0; k < levels; ++k)
        values[k] = amplitude * std::sin(2.0 * kPi * static_cast<double>(k) / static_cast<double>(levels));
    return driveOf(std::move(values), sampleRate);
}

GeneratorDrive squareDrive(std::size_t levels, double sampleRate, double amplitude) {
    std::vector<double> values(levels, -amplitude);
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(levels / 2), amplitude);
    return driveOf(std::move(values), sampleRate);
}

Complex parallel(Complex a, Complex b) {
    return a * b / (a + b);
}

// Receiver over source input from one frequency bin of each input over one whole period, sampled
// at a prime number of points so that no image of the staircase folds onto the bin.
Complex measuredRatio(const AnaloguePath& path, double frequency) {
    constexpr int kPoints = 4099;
    std::vector<double> times;
    for (int i = 0; i < kPoints; ++i)
        times.push_back((i + 0.37) / (kPoints * frequency));
    const auto voltages = path.voltagesAt(times);
    Complex receiver;
    Complex source;
    for (int i = 0; i < kPoints; ++i) {
        const Complex turn = std::polar(1.0, -2.0 * kPi * i / kPoints);
        receiver += voltages[i][kReceiverInput] * turn;
        source += voltages[i][kSourceInput] * turn;
    }
    return receiver / source;
}

double decibels(Complex ratio) {
    return 20.0 * std::log10(std::abs(ratio));
}

double degrees(Complex ratio) {
    return std::arg(ratio) * 180.0 / kPi;
}

void expectRatio(Complex measured, Complex reference, double db, double deg, const char* what) {
    EXPECT_NEAR(decibels(measured), decibels(reference), 0.01) << what;
    EXPECT_NEAR(degrees(measured), degrees(reference), 0.05) << what;
    EXPECT_NEAR(decibels(reference), db, 0.01) << what;
    EXPECT_NEAR(degrees(reference), deg, 0.05) << what;
}

TEST(AnaloguePath, RcLowPassAtItsCorner) {
    AnaloguePath path(circuitOf("series 1 kOhm, node out, shunt 159.155 nF", "out"));
    path.setDrive(sineDrive(240000, 2.4e8));
    const double w = 2.0 * kPi * 1000.0;
    const Complex shunt = parallel(1.0 / Complex(0.0, w * 159.155e-9), kRin);
    expectRatio(measuredRatio(path, 1000.0), shunt / (1000.0 + shunt), -3.015, -44.97, "1 kHz");
}

TEST(AnaloguePath, SeriesRlcIntoFiftyOhms) {
    AnaloguePath path(circuitOf("series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", "out"));
    struct Case {
        std::size_t levels;
        double sampleRate;
        double db;
        double deg;
    };
    const Case cases[] = {
        {23843, 2.4e8, -1.584, 0.0},  // the resonance, 10 065.85 Hz
        {1200000, 2.4e7, -76.08, 89.99},
        {120, 2.4e8, -68.01, -89.97},
    };
    for (const Case& c : cases) {
        const double frequency = c.sampleRate / static_cast<double>(c.levels);
        path.setDrive(sineDrive(c.levels, c.sampleRate, 10.0));
        const double w = 2.0 * kPi * frequency;
        const Complex series = Complex(10.0, w * 0.01) + 1.0 / Complex(0.0, w * 25e-9);
        const Complex termination = parallel(50.0, kRin);
        expectRatio(measuredRatio(path, frequency), termination / (series + termination), c.db, c.deg,
                    std::to_string(frequency).c_str());
    }
}

// A network of one time constant: the periodic response to a square of +-a, half a period each,
// starting high, from the low level's end value -hold.
double squareResponse(double t, double period, double tau, double gain, double a) {
    const double phase = t - std::floor(t / period) * period;
    const double hold = gain * a * std::tanh(period / (4.0 * tau));
    if (phase < period / 2.0)
        return gain * a - (gain * a + hold) * std::exp(-phase / tau);
    return -gain * a + (gain * a + hold) * std::exp(-(phase - period / 2.0) / tau);
}

std::vector<double> randomTimes(double period, std::size_t count, double furthest) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> anywhere(-furthest, furthest);
    std::vector<double> times;
    while (times.size() < count) {
        const double t = anywhere(random);
        const double phase = t / (period / 2.0) - std::floor(t / (period / 2.0));
        // Away from the edges, where a rounding could place the time on the other side.
        if (phase > 1e-6 && phase < 1.0 - 1e-6)
            times.push_back(t);
    }
    return times;
}

TEST(AnaloguePath, SquareThroughRcIsExact) {
    // From the capacitor: the rest of the network as one source and one resistance.
    constexpr double kR = 1000.0;
    constexpr double kC = 100e-9;
    AnaloguePath path(circuitOf("series 1 kOhm, node out, shunt 100 nF", "out"));
    const double terminalResistance = kRs * kRin / (kRs + kRin);
    const double gain = kRin / (kRs + kRin) * kRin / (terminalResistance + kR + kRin);
    const double tau = (terminalResistance + kR) * kRin / (terminalResistance + kR + kRin) * kC;
    struct Case {
        std::size_t levels;
        double sampleRate;
    };
    // Periods of 8 to 2^22 levels; levels long and short against the time constant.
    for (const Case c : {Case{8, 800.0}, Case{8, 8e4}, Case{1000, 1e6}, Case{8, 8e7}, Case{std::size_t{1} << 22, 2.4e8}}) {
        const double amplitude = 3.0;
        path.setDrive(squareDrive(c.levels, c.sampleRate, amplitude));
        const double period = static_cast<double>(c.levels) / c.sampleRate;
        double worst = 0.0;
        for (const double t : randomTimes(period, 2000, 50.0 * period)) {
            const auto v = path.voltagesAt(t);
            const double receiver = squareResponse(t, period, tau, gain, amplitude);
            const double phase = t / period - std::floor(t / period);
            const double u = phase < 0.5 ? amplitude : -amplitude;
            const double terminal = (u / kRs + receiver / kR) / (1.0 / kRs + 1.0 / kRin + 1.0 / kR);
            worst = std::max({worst, std::abs(v[kReceiverInput] - receiver), std::abs(v[kSourceInput] - terminal)});
        }
        EXPECT_LT(worst, 1e-9 * amplitude) << c.levels << " levels at " << c.sampleRate;
    }
}

TEST(AnaloguePath, DirectWiringWithAndWithoutTheGeneratorLowPass) {
    AnaloguePath path(circuitOf("direct", ""));
    const double divider = (kRin / 2.0) / (kRs + kRin / 2.0);
    GeneratorDrive drive = squareDrive(1000, 1e7, 2.0);
    path.setDrive(drive);
    for (const double t : {0.25e-4, 0.75e-4, 1.0e-3 + 0.1e-4}) {
        const double expected = (t / 1e-4 - std::floor(t / 1e-4) < 0.5 ? 2.0 : -2.0) * divider;
        EXPECT_NEAR(path.voltagesAt(t)[kReceiverInput], expected, 1e-12);
        EXPECT_NEAR(path.voltagesAt(t)[kSourceInput], expected, 1e-12);
    }

    drive.lowPassHz = 3000.0;
    path.setDrive(drive);
    const double tau = 1.0 / (2.0 * kPi * drive.lowPassHz);
    double worst = 0.0;
    for (const double t : randomTimes(1e-4, 1000, 1.0)) {
        const auto v = path.voltagesAt(t);
        EXPECT_EQ(v[kReceiverInput], v[kSourceInput]);
        worst = std::max(worst, std::abs(v[kSourceInput] - squareResponse(t, 1e-4, tau, divider, 2.0)));
    }
    EXPECT_LT(worst, 1e-9);
}

TEST(AnaloguePath, LongPeriodFollowsTheAnalyticSine) {
    // 2^22 levels of a sine at 57.2 Hz behind an RC at 60 Hz: the staircase is the sine delayed by
    // half a level, its steps filtered far below a 16-bit code.
    constexpr std::size_t kLevels = std::size_t{1} << 22;
    constexpr double kRate = 2.4e8;
    AnaloguePath path(circuitOf("series 10 kOhm, node out, shunt 265.26 nF", "out"));
    path.setDrive(sineDrive(kLevels, kRate, 10.0));
    const double frequency = kRate / kLevels;
    const double w = 2.0 * kPi * frequency;
    const Complex terminalShunt = parallel(kRin, 10e3 + parallel(kRin, 1.0 / Complex(0.0, w * 265.26e-9)));
    const Complex atTerminal = terminalShunt / (kRs + terminalShunt);
    const Complex receiverShunt = parallel(kRin, 1.0 / Complex(0.0, w * 265.26e-9));
    const Complex atReceiver = atTerminal * receiverShunt / (10e3 + receiverShunt);
    double worst = 0.0;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> anywhere(0.0, 20.0 / frequency);
    for (int i = 0; i < 2000; ++i) {
        const double t = anywhere(random);
        const double delayed = t - 0.5 / kRate;
        const double expected = 10.0 * std::abs(atReceiver) * std::sin(w * delayed + std::arg(atReceiver));
        worst = std::max(worst, std::abs(path.voltagesAt(t)[kReceiverInput] - expected));
    }
    EXPECT_LT(worst, 1e-6 * 10.0);
}

TEST(AnaloguePath, DisconnectedAndAfterTheEnd) {
    AnaloguePath path(circuitOf("series 1 kOhm, node out, shunt 100 nF", "out"));
    EXPECT_EQ(path.voltagesAt(1.0), (InputVoltages{0.0, 0.0}));  // no drive yet

    GeneratorDrive drive = squareDrive(100, 1e6, 5.0);
    drive.endTime = 2e-3;
    drive.restLevel = 1.5;
    path.setDrive(drive);
    const double terminalResistance = kRs * kRin / (kRs + kRin);
    const double receiver = 1.5 * kRin / (kRs + kRin) * kRin / (terminalResistance + 1000.0 + kRin);
    const double terminal = (1.5 / kRs + receiver / 1000.0) / (1.0 / kRs + 1.0 / kRin + 1.0 / 1000.0);
    for (const double t : {2e-3, 2e-3 + 1e-9, 10.0}) {
        const auto v = path.voltagesAt(t);
        EXPECT_NEAR(v[kReceiverInput], receiver, 1e-12) << t;
        EXPECT_NEAR(v[kSourceInput], terminal, 1e-12) << t;
    }
    // Still the square's steady state just before the end.
    EXPECT_GT(std::abs(path.voltagesAt(2e-3 - 0.25e-4)[kReceiverInput] - receiver), 0.1);

    drive.connected = false;
    path.setDrive(drive);
    for (const double t : {0.0, 1e-3, 10.0})
        EXPECT_EQ(path.voltagesAt(t), (InputVoltages{0.0, 0.0})) << t;
}

TEST(AnaloguePath, ResistiveLadderDividesEachLevel) {
    AnaloguePath path(circuitOf("series 100 Ohm, node a, shunt 200 Ohm, series 300 Ohm + 100 Ohm, node b, "
                                "shunt 800 Ohm || 800 Ohm",
                                "b"));
    path.setDrive(driveOf({1.0, -2.0, 4.0}, 1000.0));
    // From the far end: b's load, then a's, then the terminal's.
    const double atB = parallel(400.0, kRin).real();
    const double fromA = parallel(200.0, 400.0 + atB).real();
    const double fromTerminal = parallel(kRin, 100.0 + fromA).real();
    const double terminalGain = fromTerminal / (kRs + fromTerminal);
    const double receiverGain = terminalGain * fromA / (100.0 + fromA) * atB / (400.0 + atB);
    const double levels[] = {1.0, -2.0, 4.0};
    for (int k = 0; k < 9; ++k) {
        const auto v = path.voltagesAt(k * 1e-3 + 0.5e-3);
        EXPECT_NEAR(v[kSourceInput], levels[k % 3] * terminalGain, 1e-12) << k;
        EXPECT_NEAR(v[kReceiverInput], levels[k % 3] * receiverGain, 1e-12) << k;
    }
}

TEST(AnaloguePath, InputSourcesSampleFromTheirOrigin) {
    auto path = std::make_shared<AnaloguePath>(circuitOf("series 1 kOhm, node out, shunt 100 nF", "out"));
    path->setDrive(sineDrive(1000, 1e6));
    InputSource receiver(path, kReceiverInput);
    InputSource source(path, kSourceInput);
    for (const double origin : {0.0, 0.123456}) {
        receiver.setOrigin(origin);
        source.setOrigin(origin);
        for (const uint64_t sample : {0u, 1u, 777u, 1000000u}) {
            const auto v = path->voltagesAt(origin + static_cast<double>(sample) / 2.5e6);
            EXPECT_EQ(receiver.valueAt(sample, 2.5e6), v[kReceiverInput]);
            EXPECT_EQ(source.valueAt(sample, 2.5e6), v[kSourceInput]);
        }
    }
    EXPECT_THROW(InputSource(path, 2), std::invalid_argument);
}

TEST(AnaloguePath, RefusesDrivesItCannotPlay) {
    AnaloguePath path(circuitOf("direct", ""));
    GeneratorDrive noLevels = driveOf({}, 1e6);
    GeneratorDrive noRate = driveOf({1.0}, 0.0);
    GeneratorDrive noSource = driveOf({1.0}, 1e6);
    noSource.sourceOhms = 0.0;
    for (const GeneratorDrive& drive : {noLevels, noRate, noSource})
        EXPECT_THROW(path.setDrive(drive), std::invalid_argument);
}

TEST(AnaloguePath, DriveReplacedWhileAnotherThreadSamples) {
    auto path = std::make_shared<AnaloguePath>(circuitOf("series 1 kOhm, node out, shunt 100 nF", "out"));
    // Constant drives of 1 V and 2 V and a disconnected one: every sampled batch belongs to one.
    const double receiverPerVolt = [&] {
        path->setDrive(driveOf({1.0}, 1e6));
        return path->voltagesAt(0.0)[kReceiverInput];
    }();
    InputSource source(path, kReceiverInput);
    withWatchdog("drive replaced while sampling", 120s, [&] {
        std::atomic<bool> stop{false};
        std::atomic<int> mixed{0};
        std::atomic<int> batches{0};
        std::thread sampler([&] {
            const std::vector<double> times{0.0, 1e-3, 2e-3, 3e-3};
            while (!stop.load()) {
                const auto batch = path->voltagesAt(times);
                for (const auto& v : batch)
                    if (std::abs(v[kReceiverInput] - batch.front()[kReceiverInput]) > 1e-12)
                        mixed.fetch_add(1);
                source.setOrigin(batches.load() * 1e-3);
                (void)source.valueAt(5, 1e6);
                batches.fetch_add(1);
            }
        });
        for (int round = 0; round < 300; ++round) {
            GeneratorDrive drive = driveOf({1.0 + round % 2}, 1e6);
            drive.connected = round % 3 != 1;
            path->setDrive(drive);
        }
        // The last drive set wins: round 299 is 2 V and connected.
        while (batches.load() < 10)
            std::this_thread::sleep_for(1ms);
        stop.store(true);
        sampler.join();
        EXPECT_EQ(mixed.load(), 0);
        EXPECT_NEAR(path->voltagesAt(0.0)[kReceiverInput], 2.0 * receiverPerVolt, 1e-12);
    });
}

// A generator ramping its amplitude step by step while nobody measures: each step would cost a
// pass over a long period's levels, so the drive is asked for only when voltages are, once per change.
TEST(AnaloguePath, FollowedDriveIsAskedForOnlyWhenVoltagesAre) {
    AnaloguePath path(circuitOf("series 1 kOhm, node out, shunt 100 nF", "out"));
    int asked = 0;
    double amplitude = 0.0;
    const auto drive = [&] {
        ++asked;
        return sineDrive(64, 64e3, amplitude);
    };
    for (int step = 1; step <= 100; ++step) {
        amplitude = step * 0.01;
        path.followDrive(drive);
    }
    EXPECT_EQ(asked, 0);
    const double full = path.voltagesAt(1.25e-3)[kSourceInput];
    EXPECT_EQ(asked, 1);
    EXPECT_NE(full, 0.0);
    EXPECT_EQ(path.voltagesAt(1.25e-3)[kSourceInput], full);
    EXPECT_EQ(asked, 1);
    // The drive in effect is the one asked for last.
    amplitude = 0.5;
    path.followDrive(drive);
    EXPECT_NEAR(path.voltagesAt(1.25e-3)[kSourceInput], full / 2, 1e-12);
    EXPECT_EQ(asked, 2);

    path.followDrive([] { return driveOf({}, 1e6); });
    EXPECT_THROW(path.voltagesAt(0.0), std::invalid_argument);
}

// A circuit driven by a staircase of levels, sampled at a rate.
struct StaircaseCase {
    const char* name;
    const char* ladder;
    std::size_t levels;
    double levelRate;
    double sampleRate;
};

}  // namespace

// A sampler answers as voltagesAt does at the sample's instant, from a table of fractions of a
// level or without one (a system too fast for the table against its levels), for levels shorter
// and longer than a sample, and for a staircase played after a restart of the generator's memory.
TEST(AnaloguePath, SamplersAnswerAsVoltagesAtDoes) {
    const char* winding =
        "series (12 mH || 1.5 nF || 20 kOhm) + 3 Ohm, shunt 0.8 nF, series (12 mH || 2.2 nF || 20 kOhm) + 3 Ohm, "
        "shunt 0.8 nF, series (12 mH || 0.68 nF || 20 kOhm) + 3 Ohm, node out, shunt 0.8 nF, shunt 50 Ohm";
    const StaircaseCase cases[] = {
        {"series RLC, 26 levels a sample", "series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", 262144, 5.24288e6, 201612.9},
        {"series RLC, a level a sample", "series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", 120, 2.4e8, 2e8},
        {"winding, long levels", winding, 4096, 5.24288e5, 201612.9},
        {"winding, short levels", winding, 1352, 2.39538e8, 1e8},
        {"winding, levels far longer than its time constants", winding, 64, 1e3, 3.3e4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnaloguePath path(circuitOf(c.ladder, "out"));
        GeneratorDrive drive = sineDrive(c.levels, c.levelRate, 5.0);
        drive.lowPassHz = 10e6;
        drive.startTime = 0.125;
        path.setDrive(drive);
        // The same staircase from another start: worked out once, answered from the new start.
        drive.startTime = 0.25;
        path.setDrive(drive);
        AnaloguePath fresh(circuitOf(c.ladder, "out"));
        fresh.setDrive(drive);
        const double origin = 1.0 + 1.0 / 3.0;
        for (uint8_t channel : {kReceiverInput, kSourceInput}) {
            const auto sample = path.sampler(channel, origin, c.sampleRate);
            double worst = 0.0;
            for (int64_t s = 0; s < 20000; s += 1 + s / 2000) {
                const double exact = fresh.voltagesAt(origin + static_cast<double>(s) / c.sampleRate)[channel];
                ASSERT_EQ(path.voltagesAt(origin + static_cast<double>(s) / c.sampleRate)[channel], exact);
                worst = std::max(worst, std::abs(sample(s) - exact));
            }
            EXPECT_LT(worst, 1e-11) << "channel " << int(channel);
        }
    }
}

// A run of samples is bit for bit what the samples one at a time are: across the blocks the
// response works out at once, for inputs that ask for the same run in turn, for a run the other
// input asked for in part, and for runs that reach past the end of a counted burst.
TEST(AnaloguePath, RunsOfSamplesAreTheSamplesOneAtATime) {
    const StaircaseCase cases[] = {
        {"series RLC, a level a sample", "series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", 120, 2.4e8, 2e8},
        {"resistive ladder", "series 1 kOhm, node out, shunt 1 kOhm", 1352, 2.39538e8, 1e8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnaloguePath path(circuitOf(c.ladder, "out"));
        GeneratorDrive drive = sineDrive(c.levels, c.levelRate, 5.0);
        drive.lowPassHz = 10e6;
        const double origin = 1.0 + 1.0 / 3.0;
        drive.startTime = 1.0;
        drive.endTime = origin + 900.5 / c.sampleRate;
        drive.restLevel = 0.5;
        path.setDrive(drive);
        const std::array<PinnedVolts, 2> inputs{path.runSampler(kReceiverInput, origin, c.sampleRate),
                                                path.runSampler(kSourceInput, origin, c.sampleRate)};
        struct Run {
            int64_t first;
            std::size_t count;
        };
        for (const Run run : {Run{0, 1}, Run{-5, 63}, Run{3, 64}, Run{3, 65}, Run{10, 40}, Run{700, 300}}) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                std::vector<double> volts(run.count);
                inputs[i].run(run.first, volts);
                for (std::size_t k = 0; k < run.count; ++k)
                    ASSERT_EQ(volts[k], inputs[i].each(run.first + static_cast<int64_t>(k)))
                        << "input " << i << " sample " << run.first + static_cast<int64_t>(k);
            }
        }
    }
}

// A level count that is a power of two finds an instant's level by its low bits, any other by a
// remainder: the same staircase played once in 64 levels and thrice in 192 gives the same volts,
// whole periods before the drive's start as well as after, one sample at a time and in runs.
TEST(AnaloguePath, AStaircaseRepeatedInItsMemoryGivesTheSameVolts) {
    constexpr double kLevelRate = 6.4e6;
    constexpr std::size_t kLevels = 64;
    const char* ladder = "series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm";
    GeneratorDrive once = sineDrive(kLevels, kLevelRate, 5.0);
    GeneratorDrive thrice = once;
    for (int copy = 0; copy < 2; ++copy)
        thrice.levels.insert(thrice.levels.end(), once.levels.begin(), once.levels.begin() + kLevels);
    once.startTime = thrice.startTime = 1.0;
    AnaloguePath powerOfTwo(circuitOf(ladder, "out"));
    AnaloguePath other(circuitOf(ladder, "out"));
    powerOfTwo.setDrive(once);
    other.setDrive(thrice);
    const double period = kLevels / kLevelRate;
    for (const int periods : {-7, -1, 0, 2, 9}) {
        // Mid-level instants, whose level no rounding of the time can change.
        const double origin = 1.0 + periods * period + 0.5 / kLevelRate;
        for (const uint8_t input : {kReceiverInput, kSourceInput}) {
            SCOPED_TRACE("periods " + std::to_string(periods) + ", input " + std::to_string(input));
            const PinnedVolts mine = powerOfTwo.runSampler(input, origin, kLevelRate);
            const PinnedVolts theirs = other.runSampler(input, origin, kLevelRate);
            std::vector<double> run(3 * kLevels);
            mine.run(-static_cast<int64_t>(kLevels), run);
            for (std::size_t k = 0; k < run.size(); ++k) {
                const int64_t sample = static_cast<int64_t>(k) - static_cast<int64_t>(kLevels);
                EXPECT_NEAR(run[k], theirs.each(sample), 1e-9) << "sample " << sample;
                EXPECT_NEAR(powerOfTwo.voltagesAt(origin + sample / kLevelRate)[input],
                            other.voltagesAt(origin + sample / kLevelRate)[input], 1e-9)
                    << "sample " << sample;
            }
        }
    }
}

// A scenario's source and inputs wired one by one, against the circuit worked out by hand.
namespace {

constexpr const char* kRcLowPass = "series 1 kOhm, node out, shunt 159.155 nF";

Circuit wiredOf(const char* ladder, std::vector<InputWiring> inputs) {
    std::string error;
    const auto circuit = parseCircuit(ladder, inputs, error);
    EXPECT_TRUE(circuit) << ladder << ": " << error;
    return circuit.value_or(Circuit{});
}

ScenarioSource sourceOf(ScenarioSource::Wave wave, double amplitude, double frequency) {
    ScenarioSource source;
    source.wave = wave;
    source.amplitude = amplitude;
    source.frequencyHz = frequency;
    return source;
}

}  // namespace

TEST(AnaloguePath, SineSourceMeetsTheRcLowPassClosedForm) {
    const double w = 2.0 * kPi * 1000.0;
    const Complex capacitor = 1.0 / Complex(0.0, w * 159.155e-9);
    struct Case {
        double inputOhms;
        double amplitude;  // at the node, from the circuit as stated
        double phaseDegrees;
        double offset;
    };
    const Case cases[] = {{2.1e6, 1.03424, 0.0, 0.0}, {1e6, 1.03397, 0.0, 0.0}, {2.1e6, 1.03424, 30.0, 0.2}};
    for (const Case& c : cases) {
        AnaloguePath path(wiredOf(kRcLowPass, {{"out", c.inputOhms}}));
        ScenarioSource source = sourceOf(ScenarioSource::Wave::Sine, 1.5, 1000.0);
        source.phaseDegrees = c.phaseDegrees;
        source.offset = c.offset;
        path.setSource(source);
        const Complex shunt = parallel(capacitor, c.inputOhms);
        const Complex gain = shunt / (kRs + 1000.0 + shunt);
        const double dcGain = c.inputOhms / (kRs + 1000.0 + c.inputOhms);
        EXPECT_NEAR(1.5 * std::abs(gain), c.amplitude, 1e-5 * c.amplitude) << c.inputOhms;
        double worst = 0.0;
        for (const double t : {0.0, 1.7e-4, 4.1e-4, 0.9e-3, 12.3456, 1e3 + 3e-5}) {
            const double angle = w * t + c.phaseDegrees * kPi / 180.0 + std::arg(gain);
            const double expected = dcGain * c.offset + 1.5 * std::abs(gain) * std::sin(angle);
            worst = std::max(worst, std::abs(path.voltagesAt(t)[0] - expected));
        }
        EXPECT_LT(worst, 1e-9) << c.inputOhms << " Ohm, " << c.phaseDegrees << " degrees";
    }
}

TEST(AnaloguePath, SquareSourceMeetsTheRcLowPassClosedForm) {
    constexpr double kR = 1000.0;
    constexpr double kC = 159.155e-9;
    constexpr double kInput = 2.1e6;
    AnaloguePath path(wiredOf(kRcLowPass, {{"out", kInput}}));
    path.setSource(sourceOf(ScenarioSource::Wave::Square, 1.5, 1000.0));
    // Thevenin behind the capacitor: the source and series resistor against the input.
    const double gain = kInput / (kRs + kR + kInput);
    const double tau = kC * (kRs + kR) * kInput / (kRs + kR + kInput);
    double worst = 0.0;
    for (const double t : randomTimes(1e-3, 200, 5.0))
        worst = std::max(worst, std::abs(path.voltagesAt(t)[0] - squareResponse(t, 1e-3, tau, gain, 1.5)));
    EXPECT_LT(worst, 1e-9);

    // A quarter period's phase moves the square a quarter period earlier.
    ScenarioSource shifted = sourceOf(ScenarioSource::Wave::Square, 1.5, 1000.0);
    shifted.phaseDegrees = 90.0;
    path.setSource(shifted);
    for (const double t : {1.1e-4, 3.3e-4, 7.7e-4})
        EXPECT_NEAR(path.voltagesAt(t)[0], squareResponse(t + 0.25e-3, 1e-3, tau, gain, 1.5), 1e-9) << t;
}

TEST(AnaloguePath, InputsDivideByTheirImpedancesAndOpenOnesReadZero) {
    // Input 1 of 1 kOhm at the end of 1 kOhm halves the terminal; input 2 of 1 MOhm at the terminal.
    AnaloguePath path(wiredOf("series 1 kOhm, node out", {{"out", 1000.0}, {"terminal", 1e6}, {std::nullopt, 1e6}}));
    ASSERT_EQ(path.inputCount(), 3u);
    const double terminalPerVolt = (1.0 / kRs) / (1.0 / kRs + 1.0 / 2000.0 + 1.0 / 1e6);
    struct Case {
        ScenarioSource::Wave wave;
        double amplitude;
        double offset;
        double t;
        double open;  // volts of the source's open circuit at t
    };
    const Case cases[] = {
        {ScenarioSource::Wave::Dc, 2.0, 0.5, 0.123, 2.5},
        {ScenarioSource::Wave::Sine, 2.0, 0.0, 0.25e-3, 2.0},  // a resistive path: no phase
        {ScenarioSource::Wave::Square, 2.0, -1.0, 0.75e-3, -3.0},
    };
    for (const Case& c : cases) {
        ScenarioSource source = sourceOf(c.wave, c.amplitude, 1000.0);
        source.offset = c.offset;
        path.setSource(source);
        const InputVoltages v = path.voltagesAt(c.t);
        EXPECT_NEAR(v[1], c.open * terminalPerVolt, 1e-12);
        EXPECT_NEAR(v[0], c.open * terminalPerVolt / 2.0, 1e-12);
        EXPECT_EQ(v[2], 0.0);
    }
    // The source's impedance is the scenario's too.
    ScenarioSource high = sourceOf(ScenarioSource::Wave::Dc, 1.0, 0.0);
    high.sourceOhms = 2000.0;
    path.setSource(high);
    EXPECT_NEAR(path.voltagesAt(0.0)[1], (1.0 / 2000.0) / (1.0 / 2000.0 + 1.0 / 2000.0 + 1.0 / 1e6), 1e-12);
}

TEST(AnaloguePath, TheSourceOrDriveSetLastWins) {
    AnaloguePath path(circuitOf("direct", ""));
    const double perVolt = (kRin / 2.0) / (kRs + kRin / 2.0);
    path.setSource(sourceOf(ScenarioSource::Wave::Dc, 1.0, 0.0));
    EXPECT_NEAR(path.voltagesAt(0.0)[kReceiverInput], perVolt, 1e-12);
    path.setDrive(driveOf({3.0}, 1e3));
    EXPECT_NEAR(path.voltagesAt(0.0)[kReceiverInput], 3.0 * perVolt, 1e-12);
    path.setSource(sourceOf(ScenarioSource::Wave::Sine, 2.0, 250.0));
    EXPECT_NEAR(path.voltagesAt(1e-3)[kSourceInput], 2.0 * perVolt, 1e-12);
    EXPECT_FALSE(path.steadyVoltages());
    path.setDrive(GeneratorDrive{});  // disconnected
    EXPECT_EQ(path.voltagesAt(1e-3), InputVoltages{});
}

TEST(AnaloguePath, CommonModeRidesUnseenByTheReading) {
    AnaloguePath path(wiredOf(kRcLowPass, {{"out", 2.1e6}}));
    path.setSource(sourceOf(ScenarioSource::Wave::Sine, 1.5, 1000.0));
    const InputVoltages before = path.voltagesAt(3.3e-4);
    EXPECT_EQ(path.commonMode(0), 0.0);
    path.setCommonMode(0, 0.5);
    EXPECT_EQ(path.commonMode(0), 0.5);
    EXPECT_EQ(path.voltagesAt(3.3e-4), before);
    EXPECT_THROW(path.setCommonMode(1, 0.5), std::out_of_range);
    EXPECT_THROW(path.commonMode(1), std::out_of_range);
}

TEST(AnaloguePath, RefusesSourcesThatCannotDrive) {
    AnaloguePath path(wiredOf(kRcLowPass, {{"out", 2.1e6}}));
    const double nan = std::nan("");
    const auto with = [](auto change) {
        ScenarioSource source = sourceOf(ScenarioSource::Wave::Sine, 1.0, 1000.0);
        change(source);
        return source;
    };
    const ScenarioSource refused[] = {
        with([&](ScenarioSource& s) { s.amplitude = nan; }),
        with([&](ScenarioSource& s) { s.offset = INFINITY; }),
        with([&](ScenarioSource& s) { s.phaseDegrees = nan; }),
        with([](ScenarioSource& s) { s.frequencyHz = 0.0; }),
        with([](ScenarioSource& s) { s.wave = ScenarioSource::Wave::Square, s.frequencyHz = -1.0; }),
        with([](ScenarioSource& s) { s.sourceOhms = 0.0; }),
    };
    for (const ScenarioSource& source : refused)
        EXPECT_THROW(path.setSource(source), std::invalid_argument);
    // A DC level needs no frequency.
    ScenarioSource dc = sourceOf(ScenarioSource::Wave::Dc, 1.0, 0.0);
    EXPECT_NO_THROW(path.setSource(dc));
}

// Samplers of circuits with one input and with three, whose sums do not take the two inputs' way:
// a run answers as voltagesAt does, the same bits as the samples one at a time, and an input the
// circuit lacks reads 0 V.
TEST(AnaloguePath, SamplersOfOtherInputCountsAnswerAsVoltagesAtDoes) {
    const std::vector<InputWiring> wirings[] = {{{"out", 1e6}}, {{"out", 1e6}, {"out", 2.1e6}, {"out", 1e4}}};
    for (const auto& wiring : wirings) {
        SCOPED_TRACE(std::to_string(wiring.size()) + " inputs");
        AnaloguePath path(wiredOf("series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", wiring));
        GeneratorDrive drive = sineDrive(1352, 2.39538e8, 5.0);
        drive.lowPassHz = 10e6;
        drive.startTime = 0.25;
        path.setDrive(drive);
        const double origin = 1.0 + 1.0 / 3.0;
        constexpr double kSampleRate = 1e8;
        for (uint8_t channel = 0; channel <= wiring.size(); ++channel) {
            const PinnedVolts sampler = path.runSampler(channel, origin, kSampleRate);
            std::vector<double> run(300);
            sampler.run(-7, run);
            double worst = 0.0;
            for (std::size_t k = 0; k < run.size(); ++k) {
                const int64_t sample = static_cast<int64_t>(k) - 7;
                ASSERT_EQ(run[k], sampler.each(sample)) << "channel " << int(channel) << " sample " << sample;
                const double exact = channel < wiring.size()
                                         ? path.voltagesAt(origin + static_cast<double>(sample) / kSampleRate)[channel]
                                         : 0.0;
                worst = std::max(worst, std::abs(run[k] - exact));
            }
            EXPECT_LT(worst, 1e-11) << "channel " << int(channel);
        }
    }
}
