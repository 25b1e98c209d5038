// Every model in block and in stream mode measures the test's own two-section RLC ladder at five
// frequencies through the C interface; gain and phase meet what the test works out from the
// circuit's complex impedances. A model with two or more inputs gives the output over the terminal,
// sampled together; a model with one input gives the output's amplitude over the source's
// open-circuit volts (its phase has no reference on one input).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "recordapi/modelbench.h"
#include "watchdog.h"

namespace recordapi::circuittable {
namespace {

using namespace std::chrono_literals;

const char* const kLadder = "series 1 kOhm, node a, shunt 470 nF, series 2.2 kOhm + 100 mH, node out, shunt 100 nF";
// From the pass band through the resonance (1.6 kHz) down to -33 dB; the last one lies below
// a third of the slowest stream (the VK1's, 10 kHz).
constexpr double kFrequencies[] = {100.0, 300.0, 700.0, 1500.0, 3000.0};
constexpr double kSamplesPerPeriod = 50.0;
constexpr double kPeriods = 40.0;
constexpr uint64_t kLengthMin = 2000;

Complex parallel(Complex a, Complex b) {
    return a * b / (a + b);
}

// The ladder's node voltages per open-circuit source volt at a frequency: the source behind its
// impedance, each wired input loading its node.
struct Ladder {
    Complex terminal;
    Complex out;
};
Ladder ladderAt(double hertz, const Model& model) {
    const Complex jw(0.0, 2.0 * std::numbers::pi * hertz);
    const Complex shuntA = 1.0 / (jw * 470e-9);
    const Complex series2 = 2200.0 + jw * 100e-3;
    const Complex out = parallel(1.0 / (jw * 100e-9), model.inputOhms);
    const Complex nodeA = parallel(shuntA, series2 + out);
    Complex terminal = 1000.0 + nodeA;
    if (model.terminal >= 0)
        terminal = parallel(terminal, model.inputOhms);
    const Complex vTerminal = terminal / (kSourceOhms + terminal);
    const Complex vA = vTerminal * nodeA / (1000.0 + nodeA);
    return {vTerminal, vA * out / (series2 + out)};
}

class CircuitTable : public ModelBench {
  protected:
    // One record of the wired channels at the frequency, in the mode; empty when none came whole.
    std::vector<std::vector<float>> record(uint32_t mode, double hertz, double& rate, uint64_t& length) {
        ScpSetMeasureMode(scope, mode);
        ScpSetSampleFrequency(scope, std::min(kSamplesPerPeriod * hertz, ScpGetSampleFrequencyMax(scope)));
        rate = ScpGetSampleFrequency(scope);
        // A stream's record is two USB packets at least at the top rate, which cannot be scaled up.
        ScpSetRecordLength(scope, std::max<uint64_t>(static_cast<uint64_t>(kPeriods * rate / hertz), kLengthMin));
        length = ScpGetRecordLength(scope);
        if (mode == kBlock) {
            ScpSetPreSampleRatio(scope, 0.0);
            ScpSetTriggerTimeOut(scope, 0.0);
        }
        std::vector<int> channels{model->output};
        if (model->terminal >= 0)
            channels.push_back(model->terminal);
        if (ScpStart(scope) == 0)
            return {};
        // The first record, also of a stream, whose records come one after another.
        std::vector<std::vector<float>> data;
        if (Marlix::Testing::waitForData(scope))
            data = fetch(channels, length);
        if (mode == kStream)
            ScpStop(scope);
        return data;
    }

    // Each wired channel on the smallest range that holds its sine with room to spare.
    void fitRanges(const Ladder& ladder) {
        ScpChSetRange(scope, static_cast<uint16_t>(model->output), 1.3 * kSourceVolts * std::abs(ladder.out));
        if (model->terminal >= 0)
            ScpChSetRange(scope, static_cast<uint16_t>(model->terminal), 1.3 * kSourceVolts * std::abs(ladder.terminal));
    }
};

TEST_F(CircuitTable, EveryModelMeasuresTheLadderInBlockAndStreamMode) {
    for (const Model& m : allModels()) {
        for (const uint32_t mode : {kBlock, kStream}) {
            SCOPED_TRACE(std::string(m.name) + (mode == kBlock ? " block" : " stream"));
            withWatchdog(m.name, 300s, [&] {
                for (const double asked : kFrequencies) {
                    SCOPED_TRACE(asked);
                    // Each stream on a fresh instrument: its records are this stream's alone.
                    if (mode == kStream || asked == kFrequencies[0])
                        plug(m, kLadder, asked);
                    ASSERT_NE(ScpGetMeasureModes(scope) & mode, 0u);
                    const double hertz = tune(asked);
                    const Ladder ladder = ladderAt(hertz, m);
                    fitRanges(ladder);
                    double rate = 0;
                    uint64_t length = 0;
                    const auto data = record(mode, hertz, rate, length);
                    ASSERT_FALSE(data.empty()) << LibGetLastStatusStr();
                    const Complex out = phasorOf(data[0], hertz, rate);
                    const Complex measured = m.terminal >= 0 ? out / phasorOf(data[1], hertz, rate) : out / kSourceVolts;
                    const Complex expected = m.terminal >= 0 ? ladder.out / ladder.terminal : ladder.out;
                    if (decibels(expected) < -40.0)
                        continue;
                    EXPECT_NEAR(decibels(measured), decibels(expected), 0.1) << "rate " << rate << " length " << length;
                    if (m.terminal >= 0) {
                        EXPECT_NEAR(degrees(measured / expected), 0.0, 1.0) << degrees(expected);
                    }
                }
                unplugAll();
            });
        }
    }
}

}  // namespace
}  // namespace recordapi::circuittable
