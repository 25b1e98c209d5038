// The emulated VK8 of vk8-ohm.ini measured through the C interface: the resistors on its inputs read
// in ohms with safe ground on and off, and its connection test telling the connected inputs from the
// open one. Each result is checked against the scenario's resistors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/vk8/vk8board.h"
#include "scenarioapi.h"
#include "watchdog.h"

namespace modelapi::vk8resistance {
namespace {

constexpr uint64_t kRecord = 5000;
// Beyond the end of the drive's first step in a record at 2 MHz.
constexpr uint64_t kDriveStepEnd = 25000;

// The scenario's inputs: the resistor, and the range it is read on.
struct Input {
    std::optional<double> ohms;
    double range;
};
constexpr std::array<Input, 4> kInputs{{{1e3, 2e3}, {1e5, 2e5}, {1e3, 2e3}, {std::nullopt, 2e3}}};

class Vk8Resistance : public ScenarioApi {
  protected:
    void SetUp() override {
        ASSERT_NE(plug<Emulator::Vk8Board>(Marlix::Testing::shippedScenario("vk8-ohm.ini")), nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    // Block mode, every channel in ohms on its input's range, triggered at once.
    void resistanceBlock(bool safeGround) {
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        for (uint16_t ch = 0; ch < 4; ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChTrSetEnabled(scope, ch, 0);
            ASSERT_EQ(ScpChSetCoupling(scope, ch, MARLIX_COUPLING_RESISTANCE), MARLIX_COUPLING_RESISTANCE)
                << LibGetLastStatusStr();
            ASSERT_EQ(ScpChSetRange(scope, ch, kInputs[ch].range), kInputs[ch].range) << LibGetLastStatusStr();
            ASSERT_EQ(ScpChSetSafeGroundEnabled(scope, ch, safeGround ? 1 : 0), safeGround ? 1 : 0) << LibGetLastStatusStr();
        }
        ASSERT_EQ(ScpSetResolution(scope, 14), 14);
        ScpSetSampleFrequency(scope, 1e6);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecord), kRecord);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerTimeOut(scope, 0.0);
    }

    // The test's verdicts, once it has completed within a wide limit.
    std::vector<uint8_t> connectionTest() {
        if (ScpStartConnectionTest(scope) == 0)
            return {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ScpIsConnectionTestCompleted(scope) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<uint8_t> results(4);
        results.resize(ScpGetConnectionTestData(scope, results.data(), 4));
        return results;
    }
};

TEST_F(Vk8Resistance, ResistorsReadInOhmsWithSafeGroundOnAndOff) {
    withWatchdog("ohms", kHangLimit, [&] {
        for (const bool safeGround : {true, false}) {
            SCOPED_TRACE(safeGround ? "safe ground on" : "safe ground off");
            resistanceBlock(safeGround);
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            std::array<std::vector<float>, 4> ohms;
            std::array<void*, 4> buffers{};
            for (uint16_t ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(ScpChGetDataRawType(scope, ch), MARLIX_DATARAWTYPE_FLOAT) << ch;
                ohms[ch].resize(kRecord);
                buffers[ch] = ohms[ch].data();
            }
            ASSERT_EQ(ScpGetDataRaw(scope, buffers.data(), 4, 0, kRecord), kRecord) << LibGetLastStatusStr();
            for (uint16_t ch = 0; ch < 4; ++ch) {
                const double mean = std::accumulate(ohms[ch].begin(), ohms[ch].end(), 0.0) / kRecord;
                // The conversion stops at the range: an open input reads the range's value.
                const double expected = kInputs[ch].ohms.value_or(kInputs[ch].range);
                EXPECT_NEAR(mean / expected, 1.0, 0.01) << "channel " << ch << " reads " << mean;
            }
        }
    });
}

TEST_F(Vk8Resistance, ConnectionTestFindsTheResistorsAndTheOpenInput) {
    withWatchdog("connection test", kHangLimit, [&] {
        // The 1 kOhm inputs load the drive, the open one does not; safe ground on leaves the drive's
        // second step out.
        for (const bool safeGround : {true, false}) {
            SCOPED_TRACE(safeGround ? "safe ground on" : "safe ground off");
            for (uint16_t ch = 0; ch < 4; ++ch) {
                ScpChSetEnabled(scope, ch, 1);
                ASSERT_EQ(ScpChSetSafeGroundEnabled(scope, ch, safeGround ? 1 : 0), safeGround ? 1 : 0) << LibGetLastStatusStr();
            }
            const std::vector<uint8_t> results = connectionTest();
            ASSERT_EQ(results.size(), 4u) << LibGetLastStatusStr();
            EXPECT_EQ(results[0], MARLIX_TRISTATE_TRUE);
            EXPECT_EQ(results[2], MARLIX_TRISTATE_TRUE);
            EXPECT_EQ(results[3], MARLIX_TRISTATE_FALSE);
        }
        // The drive ran in the test alone: a measurement in volts over its first step finds the
        // inputs at rest, the open one too.
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        for (uint16_t ch = 0; ch < 4; ++ch) {
            ScpChSetCoupling(scope, ch, MARLIX_COUPLING_DC_VOLTS);
            ScpChSetRange(scope, ch, 0.8);
        }
        ScpSetSampleFrequency(scope, 2e6);
        ASSERT_EQ(ScpSetRecordLength(scope, kDriveStepEnd), kDriveStepEnd);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerTimeOut(scope, 0.0);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        std::vector<float> open(kDriveStepEnd);
        float* buffers[] = {nullptr, nullptr, nullptr, open.data()};
        ASSERT_EQ(ScpGetData(scope, buffers, 4, 0, kDriveStepEnd), kDriveStepEnd) << LibGetLastStatusStr();
        EXPECT_LT(*std::max_element(open.begin(), open.end()), 0.05F);
    });
}

}  // namespace
}  // namespace modelapi::vk8resistance
