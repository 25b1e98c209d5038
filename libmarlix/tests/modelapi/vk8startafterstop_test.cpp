// The VK8 of vk8.ini started again through the C interface right after each stop, while the emulated
// board completes the stopped measurement about when the stop comes: the stop leaves nothing
// running, and nothing of the stopped measurement reaches the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "emulator/vk8/vk8board.h"
#include "scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace modelapi::vk8startafterstop {
namespace {

class Vk8AcquisitionRace : public ScenarioApi {
  protected:
    void SetUp() override {
        ASSERT_NE(plug<Emulator::Vk8Board>(Marlix::Testing::shippedScenario("vk8.ini")), nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        // Channel 0 alone, no trigger source: a time-out of 0 triggers at once, one of -1 never.
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, ch == 0 ? 1 : 0);
            ScpChTrSetEnabled(scope, ch, 0);
        }
        for (uint16_t input = 0; input < DevTrGetInputCount(scope); ++input)
            DevTrInSetEnabled(scope, input, 0);
        ASSERT_EQ(ScpSetResolution(scope, 12), 12);
        ScpSetSampleFrequency(scope, 1e6);
        ASSERT_EQ(ScpSetRecordLength(scope, 1000), 1000u);
    }

    void startRightAfterEachStop() {
        std::mt19937 random(11);
        // Around the few milliseconds a record takes: the stop meets it running, completing or
        // complete.
        std::uniform_int_distribution<int> delay(0, 6000);
        const int rounds = stressRounds(40);
        int completeBeforeStop = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            ScpSetTriggerTimeOut(scope, 0.0);
            ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            // False when the record was complete already; either way the measurement is over.
            completeBeforeStop += ScpStop(scope) == 0 ? 1 : 0;
            ASSERT_EQ(ScpIsRunning(scope), 0);

            ScpSetTriggerTimeOut(scope, -1.0);
            ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
            // Events of the stopped measurement still on their way would complete this one.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            EXPECT_EQ(ScpIsTriggered(scope), 0);
            EXPECT_EQ(ScpIsDataReady(scope), 0);
            ASSERT_EQ(ScpStop(scope), 1) << "a measurement awaiting its trigger stops: " << LibGetLastStatusStr();
        }
        RecordProperty("completeBeforeStop", completeBeforeStop);
    }
};

TEST_F(Vk8AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    withWatchdog("VK8 start after stop", std::chrono::seconds(600), [&] { startRightAfterEachStop(); });
}

}  // namespace
}  // namespace modelapi::vk8startafterstop
