// A long drive's steady state worked out in chunks on several threads against the same worked out
// in one pass: the same volts at every level but for rounding. Tables shared among steady states
// whose matrices are the same to the bit: a response that takes its table from another gives the
// samples its own table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "emulator/circuit.h"
#include "emulator/circuitmodel.h"
#include "emulator/periodicresponse.h"
#include "emulator/responsetables.h"
#include "emulator/sampleworkers.h"
#include "watchdog.h"

using namespace Marlix::Emulator;

namespace Marlix::Testing::periodicresponse {

constexpr const char* kSeriesRlc = "series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm";
constexpr const char* kWinding =
    "series (12 mH || 1.5 nF || 20 kOhm) + 3 Ohm, shunt 0.8 nF, series (12 mH || 2.2 nF || 20 kOhm) + 3 Ohm, "
    "shunt 0.8 nF, series (12 mH || 1.0 nF || 20 kOhm) + 3 Ohm, shunt 0.8 nF, series (12 mH || 3.3 nF || 20 kOhm) "
    "+ 3 Ohm, shunt 0.8 nF, series (12 mH || 0.68 nF || 20 kOhm) + 3 Ohm, node out, shunt 0.8 nF, shunt 50 Ohm";

StateSpace systemOf(const char* ladder, double lowPassHz) {
    std::string error;
    const auto circuit = parseCircuit(ladder, "out", error);
    EXPECT_TRUE(circuit) << error;
    const auto system = circuitStateSpace(circuit.value_or(Circuit{}), 50.0, lowPassHz, error);
    EXPECT_TRUE(system) << error;
    return system.value_or(StateSpace{});
}

// Sine cycles held as a generator's 12-bit codes: near the crests a code holds for runs of levels.
GeneratorDrive codedSine(std::size_t levels, double cycles, double sampleRate, double lowPassHz) {
    GeneratorDrive drive;
    drive.connected = true;
    drive.sampleRate = sampleRate;
    drive.lowPassHz = lowPassHz;
    drive.startTime = 1.5e-3;
    drive.levels.resize(levels);
    for (std::size_t k = 0; k < levels; ++k) {
        const double turn = 2.0 * std::numbers::pi * cycles * static_cast<double>(k) / static_cast<double>(levels);
        drive.levels[k] = 5.0 * std::nearbyint(2047.0 * std::sin(turn)) / 2047.0;
    }
    return drive;
}

// Each input's volts a quarter into every kStride-th level of one period: a chunk that starts
// wrong is wrong all through.
constexpr std::size_t kStride = 5;
std::vector<std::vector<double>> atLevels(const PeriodicResponse& response, const GeneratorDrive& drive,
                                          std::size_t inputs) {
    std::vector<std::vector<double>> volts(inputs, std::vector<double>(drive.levels.size() / kStride));
    const double origin = drive.startTime + 0.25 / drive.sampleRate;
    for (std::size_t input = 0; input < inputs; ++input)
        response.samplesOf(origin, drive.sampleRate / kStride, 0, input, volts[input]);
    return volts;
}

// Both inputs at samples that fall at every fraction of a level.
constexpr std::size_t kTableSamples = 1000;
constexpr double kSamplesPerLevel = 7.31;
std::vector<double> bothInputs(const PeriodicResponse& response, const GeneratorDrive& drive) {
    const double frequency = drive.sampleRate * kSamplesPerLevel;
    std::vector<double> both(2 * kTableSamples);
    response.samplesOf(drive.startTime, frequency, 0, 0, std::span(both).first(kTableSamples));
    response.samplesOf(drive.startTime, frequency, 0, 1, std::span(both).last(kTableSamples));
    return both;
}

// How far bothInputs strays from at(), which reads no table, against the largest volts.
double strayFromAt(const PeriodicResponse& response, const GeneratorDrive& drive) {
    const std::vector<double> both = bothInputs(response, drive);
    double peak = 0.0;
    double worst = 0.0;
    const double frequency = drive.sampleRate * kSamplesPerLevel;
    for (std::size_t s = 0; s < kTableSamples; ++s) {
        const InputVoltages v = response.at(drive.startTime + static_cast<double>(s) / frequency);
        for (std::size_t input = 0; input < 2; ++input) {
            peak = std::max(peak, std::abs(v[input]));
            worst = std::max(worst, std::abs(both[input * kTableSamples + s] - v[input]));
        }
    }
    return worst / peak;
}

ResponseTableKey keyOf(double value) {
    ResponseTableKey key{Matrix(2, 2), Matrix(2, 1), Matrix(2, 1)};
    key.generator(0, 1) = value;
    return key;
}

}  // namespace Marlix::Testing::periodicresponse

// Level counts not a multiple of the chunks, above and below the length worth sharing, and the
// winding behind the generator's low-pass at a length whose checkpoints lie two levels apart.
TEST(PeriodicResponse, ChunksOnSeveralThreadsGiveTheOnePassVolts) {
    using namespace Marlix::Testing::periodicresponse;
    struct Case {
        const char* ladder;
        std::size_t levels;
        double cycles;
        double sampleRate;
        double lowPassHz;
        bool shared;
    };
    const Case cases[] = {
        {kSeriesRlc, 262139, 37.0, 1e8, 0.0, true}, {kSeriesRlc, 32771, 1.0, 3.3e8, 1e7, true},
        {kSeriesRlc, 32767, 1.0, 3.3e8, 0.0, false}, {kWinding, 65537, 13.0, 1e8, 0.0, true},
        {kWinding, 262147, 3.0, 1.2e7, 1e7, true},
    };
    withWatchdog("chunked steady states", kHangLimit, [&] {
        SampleWorkers workers;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.ladder == kWinding ? "winding " : "RLC ") + std::to_string(c.levels));
            const StateSpace system = systemOf(c.ladder, c.lowPassHz);
            const GeneratorDrive drive = codedSine(c.levels, c.cycles, c.sampleRate, c.lowPassHz);
            std::atomic<std::size_t> partsAsked{0};
            const ShareParts share = [&](std::size_t parts, const std::function<void(std::size_t)>& part) {
                partsAsked += parts;
                workers.share(parts, part);
            };
            const PeriodicResponse onePass(system, drive);
            const PeriodicResponse chunked(system, drive, share);
            if (c.shared)
                EXPECT_GE(partsAsked.load(), 2U);
            else
                EXPECT_EQ(partsAsked.load(), 0U);
            const std::size_t inputs = system.c.rows();
            ASSERT_EQ(inputs, 2U);
            const auto expected = atLevels(onePass, drive, inputs);
            const auto got = atLevels(chunked, drive, inputs);
            for (std::size_t input = 0; input < inputs; ++input) {
                double peak = 0.0;
                for (const double v : expected[input])
                    peak = std::max(peak, std::abs(v));
                ASSERT_GT(peak, 0.0) << "input " << input;
                double worst = 0.0;
                for (std::size_t k = 0; k < got[input].size(); ++k)
                    worst = std::max(worst, std::abs(got[input][k] - expected[input][k]));
                EXPECT_LE(worst, 1e-12 * peak) << "input " << input << ", peak " << peak;
            }
            const double late = drive.startTime + 0.61803 * static_cast<double>(c.levels) / c.sampleRate;
            for (std::size_t input = 0; input < inputs; ++input)
                EXPECT_NEAR(chunked.at(late)[input], onePass.at(late)[input], 1e-12 * 5.0) << "input " << input;
        }
    });
}

// A circuit without a state holds each level's volts: runs of samples from many first samples, whose
// blocks lie on one level, straddle a level's edge, start before the drive or reach past its end,
// give what at() gives each sample, to the bit.
TEST(PeriodicResponse, AStatelessCircuitGivesEachSampleItsLevelsVolts) {
    std::string error;
    const auto circuit = parseCircuit("direct", "", error);
    ASSERT_TRUE(circuit) << error;
    const auto system = circuitStateSpace(*circuit, 50.0, 0.0, error);
    ASSERT_TRUE(system) << error;
    ASSERT_EQ(system->a.rows(), 0U);
    GeneratorDrive drive;
    drive.connected = true;
    drive.levels = {1.0, -1.0, 0.5};
    drive.sampleRate = 1000.0;
    drive.startTime = 0.25e-3;
    drive.endTime = 20.4e-3;
    drive.restLevel = 0.125;
    const PeriodicResponse response(*system, drive);
    const std::size_t inputs = system->c.rows();
    // A level holds 37.123 samples, a block of them straddles an edge now and then.
    constexpr double kFrequency = 37123.0;
    constexpr double kOrigin = -1e-4;
    for (const int64_t first : {int64_t{0}, int64_t{5}, int64_t{63}, int64_t{701}, int64_t{-40}}) {
        for (const std::size_t count : {std::size_t{1}, std::size_t{100}, std::size_t{900}}) {
            for (std::size_t input = 0; input < inputs; ++input) {
                std::vector<double> volts(count);
                response.samplesOf(kOrigin, kFrequency, first, input, volts);
                for (std::size_t i = 0; i < count; ++i) {
                    const double seconds =
                        kOrigin + static_cast<double>(first + static_cast<int64_t>(i)) / kFrequency;
                    ASSERT_EQ(volts[i], response.at(seconds)[input])
                        << "first " << first << ", sample " << i << ", input " << input << " at " << seconds
                        << " s";
                }
            }
        }
    }
}

// The series RLC and the winding behind the generator's low-pass, each at a level duration no other
// test asks for: the response for one drive worked out with its own table, then again with the table
// another drive at the same level duration worked out, once the first table has gone.
TEST(ResponseTables, ATableWorkedOutForOtherLevelsGivesTheSameSamplesToTheBit) {
    using namespace Marlix::Testing::periodicresponse;
    struct Case {
        const char* ladder;
        double sampleRate;
        double lowPassHz;
    };
    const Case cases[] = {
        {kSeriesRlc, 1.23456789e8, 0.0},
        {kWinding, 9.87654321e7, 1e7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ladder);
        const StateSpace system = systemOf(c.ladder, c.lowPassHz);
        const GeneratorDrive measured = codedSine(1000, 1.0, c.sampleRate, c.lowPassHz);
        const std::vector<double> own = bothInputs(PeriodicResponse(system, measured), measured);
        // More other tables than are kept push the first out; each of another level duration.
        for (int other = 1; other <= 16; ++other) {
            const GeneratorDrive drive = codedSine(64, 1.0, c.sampleRate * (1.0 + 1e-3 * other), c.lowPassHz);
            EXPECT_LE(strayFromAt(PeriodicResponse(system, drive), drive), 1e-9) << "other " << other;
        }
        GeneratorDrive square = measured;
        for (double& level : square.levels)
            level = level >= 0.0 ? 2.0 : -2.0;
        const PeriodicResponse first(system, square);
        const std::vector<double> squareSamples = bothInputs(first, square);
        const std::vector<double> shared = bothInputs(PeriodicResponse(system, measured), measured);
        ASSERT_EQ(shared.size(), own.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < own.size(); ++i)
            differing += std::memcmp(&shared[i], &own[i], sizeof(double)) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0U);
        // The square wave is played, not the sine whose table it shares.
        EXPECT_NE(squareSamples, own);
    }
}

// A key asked again is served without building; matrices that differ in any bit (a zero's sign
// too) are other keys; the least recently asked key goes first.
TEST(ResponseTables, KeepsTheRecentlyAskedTablesPerBitExactKey) {
    using namespace Marlix::Testing::periodicresponse;
    ResponseTables<double> tables;
    int builds = 0;
    const auto obtain = [&](double value) {
        return tables.obtain(keyOf(value), [&] {
            ++builds;
            return value;
        });
    };
    const auto one = obtain(1.0);
    EXPECT_EQ(obtain(1.0), one);
    EXPECT_EQ(builds, 1);
    obtain(0.0);
    obtain(-0.0);
    EXPECT_EQ(builds, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto first = obtain(nan);
    EXPECT_EQ(obtain(nan), first);
    EXPECT_EQ(builds, 4);
    // 1.0 asked last, then new keys until 0.0, -0.0 and NaN have gone.
    obtain(1.0);
    obtain(2.0);
    obtain(3.0);
    obtain(4.0);
    builds = 0;
    EXPECT_EQ(obtain(1.0), one);
    EXPECT_EQ(builds, 0);
    obtain(0.0);
    EXPECT_EQ(builds, 1);
    ResponseTableKey wider = keyOf(1.0);
    wider.c = Matrix(3, 1);
    EXPECT_NE(tables.obtain(wider, [] { return 1.0; }), one);
}

// Threads that ask for one key at once all get the one table kept, whoever built it (fewer keys
// than are kept: none goes).
TEST(ResponseTables, ThreadsAskingAtOnceShareOneTable) {
    using namespace Marlix::Testing::periodicresponse;
    withWatchdog("response tables", kHangLimit, [] {
        ResponseTables<std::vector<double>> tables;
        constexpr int kThreads = 6;
        std::atomic<int> builds{0};
        std::vector<std::shared_ptr<const std::vector<double>>> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 50; ++round) {
                    const auto table = tables.obtain(keyOf(round % 3), [&] {
                        ++builds;
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                        return std::vector<double>(100, static_cast<double>(round % 3));
                    });
                    EXPECT_EQ(table->front(), static_cast<double>(round % 3));
                    if (round == 49)
                        got[t] = table;
                }
            });
        for (auto& thread : threads)
            thread.join();
        for (const auto& table : got)
            EXPECT_EQ(table, got.front());
        EXPECT_GE(builds.load(), 3);
    });
}
