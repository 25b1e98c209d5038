// The emulated VK7's resistance option: a resistor on each input measured at each option level, its
// codes turned back into ohms by the level's conversion with the calibration's floats, and the
// connection tests' readings of an open and a connected input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "emulator/vk7/vk7ohmnetwork.h"
#include "vk7scopedriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// Top of each resistance range in ohms, indexed by the n that the helpers below take. Level 1 has
// only the first ten, up to 100 kOhm.
constexpr std::array<double, 14> kOhmRanges = {100,   200,   500,    1000,   2000,   5000,    10000,
                                               20000, 50000, 100000, 200000, 500000, 1000000, 2000000};

// Built on the first call and kept, so references into its parts stay valid for the whole run.
const Vk7ScopeModel& model() {
    static const Vk7ScopeModel standard = Vk7ScopeModel::standard();
    return standard;
}

// The volts range and the source of a resistance range, by option level.
struct OhmRange {
    // Index into kVk7VoltsRangeValues, counted from 0.
    int volts;
    // Counted from 1, so arrays of source resistances are indexed with source - 1; the connection
    // test uses 0 for the source switched off.
    int source;
};

// A level other than 1 or 2 is taken as 3, and at() throws when n lies beyond the level's table.
// The same volts range can serve two resistance ranges through different sources: at level 2, n =
// 4 (2 kOhm) gives volts range 3 with source 1, and n = 10 (200 kOhm) gives volts range 3 with
// source 2.
OhmRange ohmRange(int level, int n) {
    constexpr std::array<int, 10> level1 = {0, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    constexpr std::array<int, 14> level2 = {1, 2, 3, 3, 3, 0, 1, 2, 3, 3, 3, 4, 4, 4};
    constexpr std::array<int, 14> level3 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2};
    if (level == 1)
        return {level1.at(n), 1};
    if (level == 2)
        return {level2.at(n), n < 5 ? 1 : 2};
    return {level3.at(n), n < 9 ? 1 : 2};
}

// The divider works on 200 MHz, so 200 gives 1e6 samples/s. The volts range keeps its default,
// which the connection test relies on.
ScopeSetUp resistanceSetUp() {
    ScopeSetUp s;
    s.divider = 200;
    s.timeOut = 2;
    return s;
}

// Both channels' mean codes of one record.
std::array<double, 2> meanCodes(Vk7Bench& bench, const ScopeSetUp& s) {
    Vk7EventPipe pipe(bench);
    bench.time = 0.5;
    EXPECT_TRUE(setUpMeasurement(bench, s));
    // A single advance covers the whole record and 1000 samples more, 1 ms at 1e6 samples/s, so
    // the record is complete before its events are checked and its memory is read.
    bench.time = 0.5 + (static_cast<double>(s.recordLength) + 1000) / s.sampleFrequency();
    bench.vk7->advance();
    EXPECT_EQ(pipe.events(), (std::vector<uint8_t>{6, 4}));
    const auto triggers = readTriggers(bench, s);
    std::array<double, 2> means{};
    for (int ch = 0; ch < 2; ++ch) {
        const auto record = recordOf(bench, s, ch, 0, triggers.at(0));
        means[ch] = std::accumulate(record.begin(), record.end(), 0.0) / static_cast<double>(record.size());
    }
    return means;
}

// The third option's source: the volts that put full scale at the top of the resistance range.
double setOhmSource(Vk7Bench& bench, int channel, int n) {
    const Vk7OhmParts& parts = model().ohm[channel];
    const OhmRange range = ohmRange(3, n);
    const auto vr = static_cast<float>(kVk7VoltsRangeValues[range.volts]);
    const double rs = parts.converterSourceResistance[range.source - 1];
    // The bracket is the current that the top resistance and the input resistance draw together at
    // vr; it drops across the source resistance, and vr comes on top. Put into the level 3 formula
    // of ohmsOf with a reading of vr, the input's share cancels and vr / (vr / R) leaves R, the
    // top of the range.
    const double volts = (vr / kOhmRanges[n] + vr / parts.inputResistance) * rs + vr;
    const double step = parts.sourceDacFullScale / (parts.sourceDacMax - parts.sourceDacMin);
    const auto code = static_cast<uint16_t>(std::clamp<long>(parts.sourceDacMin + std::lround(volts / step),
                                                             parts.sourceDacMin, parts.sourceDacMax));
    EXPECT_EQ(bench.i2cWrite(kVk7OhmSourceAddress, {kVk7OhmSourceRegisters[channel], static_cast<uint8_t>(code >> 8),
                                                    static_cast<uint8_t>(code)}),
              0);
    // Gives the volts of the code that was sent, after rounding and clamping, so that the
    // converter's step size does not turn up as an error in the ohms.
    return (code - parts.sourceDacMin) * step;
}

// The option level's conversion of a code to ohms, with the floats its calibration stores.
double ohmsOf(int level, int channel, int n, double code, double sourceVolts) {
    const Vk7OhmParts& parts = model().ohm[channel];
    const Vk7RawCodes codes = model().rawCodes(16);
    const OhmRange range = ohmRange(level, n);
    const double o = kVk7VoltsRangeValues[range.volts] / (codes.max - codes.zero);
    const double v = o * (code - codes.zero);
    double e = 0.0;
    if (level == 1) {
        const auto f = vk7OhmFloats(parts, 1);
        const double d = std::clamp(v, 0.0, f[3] - 0.1);
        // Solves a divider for the resistor: f[3] feeds the measured point through f[0], and the
        // point is loaded by f[2] and by f[1] in series with the resistor. At d = 0 this comes to
        // -f[1], which the last line of the function turns into 0.
        e = -(f[1] * f[0] * d + f[2] * f[0] * d + f[2] * f[1] * d - f[2] * f[1] * f[3]) / (f[0] * d + f[2] * d - f[2] * f[3]);
    } else if (level == 2) {
        const auto f = vk7OhmFloats(parts, 2);
        const double clamped = std::clamp(v, 0.0, f[3] - 0.3);
        // The current through the chosen source resistance, less the share that f[2] takes, is
        // what flows in the resistor. Keeping the reading 0.3 below f[3] keeps the source current
        // above zero.
        e = clamped / ((f[3] - clamped) / f[range.source - 1] - clamped / f[2]);
    } else {
        const double clamped = std::max(v, 0.0);
        const double rs = parts.converterSourceResistance[range.source - 1];
        e = clamped / ((sourceVolts - clamped) / rs - clamped / parts.inputResistance);
    }
    return e < 0 ? 0.0 : std::min(e, kOhmRanges[n]);
}

}  // namespace

// The second channel carries 0.9 of the first one's resistor, so a reading taken from the wrong
// channel would be 10 % off and miss the 1 % tolerance.
TEST(Vk7EmulatedResistance, EachLevelReadsTheResistorBack) {
    struct Case {
        int level;
        int n;  // resistance range
        double ohms;
    };
    // Each resistor lies below the top of its range, for example 150 Ohm in the 200 Ohm range, so
    // the upper limit in ohmsOf cannot make a wrong reading pass.
    const Case cases[] = {{1, 4, 1000}, {1, 9, 8200}, {1, 1, 150},       {2, 4, 1000},
                          {2, 10, 150e3}, {2, 13, 1.5e6}, {3, 4, 1000}, {3, 10, 150e3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.ohms) + " Ohm");
        Vk7Bench bench;
        bench.vk7->setOhmOptionLevel(c.level);
        bench.vk7->setResistor(0, c.ohms);
        bench.vk7->setResistor(1, c.ohms * 0.9);
        ScopeSetUp s = resistanceSetUp();
        const OhmRange range = ohmRange(c.level, c.n);
        s.range = {range.volts, range.volts};
        s.source = {range.source, range.source};
        std::array<double, 2> sourceVolts{};
        // Level 3 converts with the volts its source was set to, so both channels' sources are
        // programmed before the record is taken; the other levels leave these volts at 0 and do
        // not use them.
        if (c.level == 3)
            sourceVolts = {setOhmSource(bench, 0, c.n), setOhmSource(bench, 1, c.n)};
        const auto means = meanCodes(bench, s);
        EXPECT_NEAR(ohmsOf(c.level, 0, c.n, means[0], sourceVolts[0]) / c.ohms, 1.0, 0.01);
        EXPECT_NEAR(ohmsOf(c.level, 1, c.n, means[1], sourceVolts[1]) / (0.9 * c.ohms), 1.0, 0.01);
    }
}

TEST(Vk7EmulatedResistance, ConnectionTestOfTheFirstTwoLevelsTellsAnOpenInput) {
    for (const int level : {1, 2}) {
        for (const bool connected : {false, true}) {
            SCOPED_TRACE("level " + std::to_string(level) + (connected ? ", 1 kOhm" : ", open"));
            Vk7Bench bench;
            bench.vk7->setOhmOptionLevel(level);
            if (connected)
                bench.vk7->setResistor(0, 1000.0);
            // The first pass with the source on, the second with it off, both on the 4 V range.
            ScopeSetUp s = resistanceSetUp();
            s.source = {level == 1 ? 1 : 2, level == 1 ? 1 : 2};
            const auto first = meanCodes(bench, s);
            s.source = {0, 0};
            const auto second = meanCodes(bench, s);
            const Vk7RawCodes codes = model().rawCodes(16);
            const auto volts = [&](double code) { return (code - codes.zero) * 4.0 / (codes.top() - codes.zero); };
            for (int ch = 0; ch < 2; ++ch) {
                const auto f = vk7OhmFloats(model().ohm[ch], level);
                // What an open input reads: at level 1 the source voltage itself, at level 2 that
                // voltage divided between f[1], the resistance of source 2, and f[2].
                const double expected = level == 1 ? f[3] : f[2] * (f[3] / (f[1] + f[2]));
                const bool differs = std::fabs(volts(first[ch]) - expected) > 0.1;
                // Channel 1 stays open in both runs, so it must keep the open reading even while
                // channel 0 has its resistor.
                EXPECT_EQ(differs, connected && ch == 0) << "channel " << ch;
                EXPECT_LE(std::fabs(volts(second[ch])), 0.1) << "channel " << ch;
            }
        }
    }
}

TEST(Vk7EmulatedResistance, ThirdLevelTestRecordCarriesItsOwnSteps) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "1 kOhm" : "open");
        Vk7Bench bench;
        Vk7EventPipe pipe(bench);
        bench.vk7->setOhmOptionLevel(3);
        if (connected) {
            bench.vk7->setResistor(0, 1000.0);
            bench.vk7->setResistor(1, 1000.0);
        }
        ScopeSetUp s;
        s.divider = 20;  // 1e7 samples/s
        s.range = {8, 8};
        s.source = {2, 2};
        s.recordLength = 150000;
        s.timeOut = 2;
        s.ohmTest = true;
        s.triggerEvent = false;
        bench.time = 0.5;
        ASSERT_TRUE(setUpMeasurement(bench, s));
        // The record lasts 150000 / 1e7 = 15 ms, so 20 ms after the start it has ended.
        bench.time = 0.5 + 0.02;
        bench.vk7->advance();
        ASSERT_EQ(pipe.events(), (std::vector<uint8_t>{4}));
        const auto triggers = readTriggers(bench, s, false);
        const Vk7RawCodes codes = model().rawCodes(16);
        const double scale = 0.2 * 80.0 / (codes.max - codes.min);
        for (int ch = 0; ch < 2; ++ch) {
            const auto record = recordOf(bench, s, ch, 0, triggers.at(0));
            std::array<double, 6> w{};
            // Starts of the averaging windows in samples, two for each step and 5000 samples long.
            // The last one ends at 142500, inside the record.
            constexpr std::array<std::size_t, 6> windows = {17500, 37500, 67500, 87500, 117500, 137500};
            for (std::size_t k = 0; k < windows.size(); ++k) {
                const auto from = record.begin() + static_cast<std::ptrdiff_t>(windows[k]);
                w[k] = (std::accumulate(from, from + 5000, 0.0) / 5000.0 - codes.zero) * scale;
            }
            const auto steps = vk7OhmOpenTestSteps(model().ohm[ch], model().rawCodes(14));
            for (int pair = 0; pair < 3; ++pair) {
                // Subtracting the second window of a pair from the first cancels any constant
                // offset and leaves the step alone. The limits of 0.01 for open and 0.25 for
                // connected lie far apart, so a reading between them fails either way.
                const double away = std::fabs(w[2 * pair] - w[2 * pair + 1] - steps[pair]);
                if (connected)
                    EXPECT_GT(away, 0.25) << "channel " << ch << ", step " << pair;
                else
                    EXPECT_LT(away, 0.01) << "channel " << ch << ", step " << pair;
            }
        }
    }
}
