// The VK7's resistance option on the emulated VK7: the connection test's passes and verdicts,
// and resistance channels read in ohms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "base/samplescaling.h"
#include "models/vk7acquisitionbench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

constexpr uint32_t kResistance = 4;

// Runs the emulated time on until the test's data ready was passed on; the second pass of levels 1
// and 2 is started on the event thread in between.
bool runConnectionTest(Vk7AcquisitionBench& bench, Vk7Start& test) {
    test.settings.connectionTest = true;
    const std::size_t before = bench.heardOf(kHardwareEventDataReady);
    if (!bench.scope->start(&test.settings, false))
        return false;
    for (int step = 0; step < 200; ++step) {
        bench.run(0.01);
        if (bench.waitForEventFor(kHardwareEventDataReady, before + 1, std::chrono::milliseconds(20)))
            return true;
    }
    return false;
}

std::vector<MlTriState_t> verdicts(AbstractHardwareOscilloscope& scope) {
    const auto& results = scope.getConnectionTestData();
    return {results.data(), results.data() + results.count()};
}

struct TestCase {
    uint16_t level;
    std::optional<double> resistor;
    MlTriState_t verdict;
};

void PrintTo(const TestCase& c, std::ostream* out) {
    *out << "level " << c.level << ' ';
    if (c.resistor) {
        *out << *c.resistor << " ohm";
    } else {
        *out << "open";
    }
}

class Vk7ConnectionTest : public testing::TestWithParam<TestCase> {};

TEST_P(Vk7ConnectionTest, OpenInputIsFalseAndAResistorTrue) {
    const TestCase& c = GetParam();
    Vk7AcquisitionBench bench(c.level == 3 ? level3Model() : Emulator::Vk7ScopeModel::standard(), ohmOption(c.level));
    for (uint8_t ch = 0; ch < 2; ++ch)
        bench.vk7->setResistor(ch, c.resistor);
    Vk7Start test(12, 1e6, 1000, 3);
    const std::size_t setUps = bench.vk7->setUpLog().size();
    ASSERT_TRUE(runConnectionTest(bench, test));
    EXPECT_EQ(verdicts(*bench.scope), std::vector<MlTriState_t>(2, c.verdict));
    EXPECT_EQ(bench.vk7->setUpLog().size() - setUps, c.level <= 2 ? 2u : 1u) << "passes";
    EXPECT_EQ(bench.heardOf(kHardwareEventDataReady), 1u) << "the first pass tells no listener";
    EXPECT_EQ(bench.scope->keptSettings(), nullptr) << "the test ended";
}

INSTANTIATE_TEST_SUITE_P(Levels, Vk7ConnectionTest,
                         testing::Values(TestCase{1, std::nullopt, 1}, TestCase{1, 1000.0, 2},
                                         TestCase{2, std::nullopt, 1}, TestCase{2, 1000.0, 2},
                                         TestCase{3, std::nullopt, 1}, TestCase{3, 1000.0, 2}));

// The event thread once started the second pass and, when that start failed, never ended
// the test: the caller, with no time-out for a connection test, waited for ever.
TEST(Vk7ConnectionTestEnds, ASecondPassTheInstrumentRefusesEndsWithoutVerdicts) {
    withWatchdog("VK7 connection test", std::chrono::seconds(120), [] {
        Vk7AcquisitionBench bench(Emulator::Vk7ScopeModel::standard(), ohmOption(1));
        bench.vk7->setResistor(0, 1000.0);
        Vk7Start test(12, 1e6, 1000, 3);
        test.settings.connectionTest = true;
        ASSERT_TRUE(bench.scope->start(&test.settings, false));
        bench.vk7->refuseNextSetUp();
        bench.run(1.0);
        ASSERT_TRUE(bench.waitForEvent(kHardwareEventDataReady, 1));
        const auto log = bench.vk7->setUpLog();
        ASSERT_FALSE(log.back().accepted) << "the second pass was tried";
        EXPECT_EQ(verdicts(*bench.scope), std::vector<MlTriState_t>(2, 0));
        EXPECT_EQ(bench.scope->keptSettings(), nullptr);

        // The next test starts with its first pass again.
        ASSERT_TRUE(runConnectionTest(bench, test));
        EXPECT_EQ(verdicts(*bench.scope), (std::vector<MlTriState_t>{2, 1}));
    });
}

// Ohms of a resistance channel's record, as the front object receives them.
std::vector<float> ohmsRecord(Vk7AcquisitionBench& bench, uint32_t length) {
    std::vector<float> ohms(length);
    void* buffers[2] = {ohms.data(), nullptr};
    ohms.resize(bench.scope->getData(buffers, 2, 0, length));
    return ohms;
}

TEST(Vk7ScopeResistance, LevelThreeReadsTheResistorAndZeroForAShortedInput) {
    Vk7AcquisitionBench bench(level3Model(), ohmOption(3));
    Vk7Start start(16, 6.25e6 / 6, 1000, 1);
    start.settings.triggerTimeOut = 0.0;
    start.channels[0].coupling = kResistance;
    start.channels[0].rangeIndex = 4;  // 2 kOhm
    ASSERT_EQ(bench.scope->getDataRawType(0), Common::kRawTypeUInt16);

    bench.vk7->setResistor(0, 1000.0);
    bench.measure(start.settings);
    EXPECT_EQ(bench.scope->getDataRawType(0), Common::kRawTypeFloat);
    const std::vector<float> kiloOhm = ohmsRecord(bench, 1000);
    ASSERT_EQ(kiloOhm.size(), 1000u);
    for (const float ohms : {kiloOhm.front(), kiloOhm[500], kiloOhm.back()})
        EXPECT_NEAR(ohms, 1000.0, 10.0);

    // At and below the zero code the network gives no positive resistance.
    bench.vk7->setResistor(0, 0.0);
    bench.measure(start.settings);
    const std::vector<float> shorted = ohmsRecord(bench, 1000);
    ASSERT_EQ(shorted.size(), 1000u);
    for (const float ohms : shorted)
        ASSERT_EQ(ohms, 0.0f);
}

}  // namespace
}  // namespace Marlix::Testing
