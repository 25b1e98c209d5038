// The emulated VK7 working a record out ahead of the clock, its samples shared among worker
// threads, against the same record taken as the clock passes it: word for word the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "vk7scopedriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace Marlix::Testing::vk7sampleahead {

constexpr double kStart = 0.25;
constexpr const char* kSeriesRlc = "series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm";
constexpr const char* kWinding =
    "series (12 mH || 1.5 nF || 20 kOhm) + 3 Ohm, shunt 0.8 nF, series (12 mH || 2.2 nF || 20 kOhm) + 3 Ohm, "
    "shunt 0.8 nF, series (12 mH || 1.0 nF || 20 kOhm) + 3 Ohm, shunt 0.8 nF, series (12 mH || 3.3 nF || 20 kOhm) "
    "+ 3 Ohm, shunt 0.8 nF, series (12 mH || 0.68 nF || 20 kOhm) + 3 Ohm, node out, shunt 0.8 nF, shunt 50 Ohm";

struct Case {
    const char* name;
    const char* ladder;
    double generatorHz;
    uint32_t divider;  // of 200 MHz
    uint64_t record;
    bool dc;
};

// Both channels' records, the receiver's then the source's, with noise and a trigger on the
// source's rising zero crossing, the clock moved on in steps as the pacer moves it.
std::vector<uint16_t> recordsOf(const Case& c, bool ahead) {
    Vk7Bench bench;
    bench.vk7->sampleAhead(ahead);
    bench.vk7->setNoise(1e-3, 11);
    // A high corner keeps the capacitor's history short.
    bench.vk7->setAcCorner(2e3);
    Vk7EventPipe pipe(bench);
    std::string error;
    const auto circuit = parseCircuit(c.ladder, "out", error);
    EXPECT_TRUE(circuit) << error;
    if (!circuit)
        return {};
    auto path = std::make_shared<AnaloguePath>(*circuit);
    constexpr int kLevels = 1000;
    GeneratorDrive drive;
    drive.connected = true;
    drive.levels.resize(kLevels);
    for (int k = 0; k < kLevels; ++k)
        drive.levels[k] = 5.0 * std::sin(2.0 * std::numbers::pi * k / kLevels);
    drive.sampleRate = c.generatorHz * kLevels;
    path->setDrive(drive);
    for (uint8_t ch = 0; ch < 2; ++ch)
        bench.vk7->setInputSource(ch, std::make_shared<InputSource>(path, ch));

    ScopeSetUp s;
    s.divider = c.divider;
    s.recordLength = c.record;
    s.range = {5, 5};
    s.dc = {c.dc, c.dc};
    s.triggers[1] = edgeTrigger(0, 0.5, 0.02);
    bench.time = kStart;
    EXPECT_TRUE(setUpMeasurement(bench, s));
    const double frequency = s.sampleFrequency();
    const double span = (24.0 + 2.0 * frequency / c.generatorHz + static_cast<double>(c.record) + 200.0) / frequency;
    constexpr int kSteps = 9;
    for (int k = 1; k <= kSteps; ++k) {
        bench.time = kStart + span * k / kSteps;
        bench.vk7->advance();
    }
    const std::vector<uint8_t> events = pipe.events();
    EXPECT_FALSE(events.empty());
    if (events.empty() || events.back() != 4)
        return {};
    const std::vector<SegmentTrigger> triggers = readTriggers(bench, s);
    EXPECT_EQ(triggers.size(), 1U);
    if (triggers.size() != 1)
        return {};
    std::vector<uint16_t> words = recordOf(bench, s, 0, 0, triggers[0]);
    const std::vector<uint16_t> source = recordOf(bench, s, 1, 0, triggers[0]);
    words.insert(words.end(), source.begin(), source.end());
    return words;
}

}  // namespace Marlix::Testing::vk7sampleahead

TEST(Vk7SampleAhead, ARecordWorkedOutAheadIsTheRecordTakenAsTheClockPassesIt) {
    using namespace vk7sampleahead;
    // Records long enough to be shared among the workers, waits long enough that the trigger's
    // scan works out many samples at once; AC coupling takes its samples in order on one thread.
    const Case cases[] = {
        {"series RLC at resonance, 25 MHz", kSeriesRlc, 10e3, 8, 6000, true},
        {"winding, 6.25 MHz, a long wait", kWinding, 1e3, 32, 9000, true},
        {"winding, 200 MHz", kWinding, 200e3, 1, 6000, true},
        {"series RLC, AC coupled", kSeriesRlc, 5e3, 16, 6000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> passing = recordsOf(c, false);
        ASSERT_EQ(passing.size(), 2 * c.record);
        // The fixture shows a signal, not a flat line that any timing would reproduce.
        const auto [low, high] = std::minmax_element(passing.begin() + static_cast<std::ptrdiff_t>(c.record), passing.end());
        EXPECT_GT(*high - *low, 1000);
        EXPECT_EQ(recordsOf(c, true), passing);
    }
}
