// Each model's oscilloscope started again through the C interface right after each stop, while the
// emulated instrument completes the stopped measurement about when the stop comes: the stop leaves
// nothing running, and nothing of the stopped measurement reaches the next one, not even a trigger
// event that comes after the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>

#include "emulator/vk8/vk8board.h"
#include "platform/driverioctl.h"
#include "scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace modelapi::startafterstop {
namespace {

// A record of a few milliseconds at most on channel 0 alone.
struct QuickRecord {
    const char* scenario;
    uint8_t resolution;  // 0 keeps the model's
    double sampleFrequency;
    // What the instrument raises as it triggers: a VK8 raises a status change, which the library
    // reads the status register for.
    uint8_t triggerEvent = Marlix::IO_EVENT_TRIGGERED;
};

class StartAfterStop : public ScenarioApi {
  public:
    void plugAndSetUp(const QuickRecord& record) {
        triggerEvent = record.triggerEvent;
        instrument = plug<Emulator::InstrumentBehind>(Marlix::Testing::shippedScenario(record.scenario));
        ASSERT_NE(instrument, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        // No trigger source: a time-out of 0 triggers at once, one of -1 never.
        ASSERT_EQ(ScpSetMeasureMode(scope, kBlock), kBlock);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, ch == 0 ? 1 : 0);
            ScpChTrSetEnabled(scope, ch, 0);
        }
        for (uint16_t input = 0; input < DevTrGetInputCount(scope); ++input)
            DevTrInSetEnabled(scope, input, 0);
        if (record.resolution != 0) {
            ASSERT_EQ(ScpSetResolution(scope, record.resolution), record.resolution);
        }
        ASSERT_EQ(ScpSetSampleFrequency(scope, record.sampleFrequency), record.sampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, 1000), 1000u);
    }

    void startRightAfterEachStop() {
        std::mt19937 random(11);
        // Around the millisecond a record takes: the stop meets it running, completing or complete.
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

    // The trigger event of a stopped measurement reaches the library only after the next start (an
    // instrument raises it just before it obeys the stop; the emulator raises its events outside
    // the lock its commands take). The new measurement awaits its trigger still: a force is taken
    // and its record tells the force.
    void lateTriggerOfTheStoppedMeasurement() {
        ScpSetTriggerTimeOut(scope, -1.0);
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_EQ(ScpStop(scope), 1) << LibGetLastStatusStr();
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        instrument->raiseEvent(triggerEvent);
        // The event thread takes it within milliseconds; taken for the new measurement's, it marked
        // that one triggered and every force was refused.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ScpIsTriggered(scope), 0);
        ASSERT_EQ(ScpForceTrigger(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope));
        EXPECT_EQ(ScpIsForceTriggered(scope), 1);
    }

    void run(const QuickRecord& record, void (StartAfterStop::*scene)()) {
        plugAndSetUp(record);
        if (HasFatalFailure())
            return;
        withWatchdog(record.scenario, std::chrono::seconds(600), [&] { (this->*scene)(); });
    }

    std::shared_ptr<Emulator::InstrumentBehind> instrument;
    uint8_t triggerEvent = Marlix::IO_EVENT_TRIGGERED;
};

class Vk1AcquisitionRace : public StartAfterStop {};
class Vk2AcquisitionRace : public StartAfterStop {};
class Rn4AcquisitionRace : public StartAfterStop {};
class Vk7AcquisitionRace : public StartAfterStop {};
class Vk8AcquisitionRace : public StartAfterStop {};
class Lq930AcquisitionRace : public StartAfterStop {};

TEST_F(Vk1AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    run({"vk1.ini", 0, 1e6}, &StartAfterStop::startRightAfterEachStop);
}

TEST_F(Vk2AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    run({"vk2.ini", 16, 195312.5}, &StartAfterStop::startRightAfterEachStop);
}

TEST_F(Rn4AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    run({"rn4.ini", 0, 1e6}, &StartAfterStop::startRightAfterEachStop);
}

TEST_F(Lq930AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    run({"lq930.ini", 0, 125e3}, &StartAfterStop::startRightAfterEachStop);
}

TEST_F(Vk7AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    run({"vk7.ini", 12, 1e6}, &StartAfterStop::startRightAfterEachStop);
}

TEST_F(Vk8AcquisitionRace, StartsRightAfterEachStopAndTheStoppedMeasurementStaysOut) {
    run({"vk8.ini", 12, 1e6}, &StartAfterStop::startRightAfterEachStop);
}

TEST_F(Vk1AcquisitionRace, ALateTriggerEventOfTheStoppedMeasurementLeavesTheNextAwaitingItsOwn) {
    run({"vk1.ini", 0, 1e6}, &StartAfterStop::lateTriggerOfTheStoppedMeasurement);
}

TEST_F(Vk2AcquisitionRace, ALateTriggerEventOfTheStoppedMeasurementLeavesTheNextAwaitingItsOwn) {
    run({"vk2.ini", 16, 195312.5}, &StartAfterStop::lateTriggerOfTheStoppedMeasurement);
}

TEST_F(Rn4AcquisitionRace, ALateTriggerEventOfTheStoppedMeasurementLeavesTheNextAwaitingItsOwn) {
    run({"rn4.ini", 0, 1e6}, &StartAfterStop::lateTriggerOfTheStoppedMeasurement);
}

TEST_F(Vk7AcquisitionRace, ALateTriggerEventOfTheStoppedMeasurementLeavesTheNextAwaitingItsOwn) {
    run({"vk7.ini", 12, 1e6}, &StartAfterStop::lateTriggerOfTheStoppedMeasurement);
}

TEST_F(Vk8AcquisitionRace, ALateTriggerEventOfTheStoppedMeasurementLeavesTheNextAwaitingItsOwn) {
    run({"vk8.ini", 12, 1e6, Emulator::kVk8StatusEvent}, &StartAfterStop::lateTriggerOfTheStoppedMeasurement);
}

}  // namespace
}  // namespace modelapi::startafterstop
