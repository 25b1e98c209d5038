// A long drive's steady state worked out in chunks on several threads against the same worked out
// in one pass: the same volts at every level but for rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "emulator/circuit.h"
#include "emulator/circuitmodel.h"
#include "emulator/periodicresponse.h"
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
