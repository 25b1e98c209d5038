// The emulated VK8's status and trigger registers after a measurement: a stop keeps them, as the
// stop reads them to tell whether the record was complete; a start command forgets them, also where
// it only arms a slave that waits for its master's start.
#include "emulator/vk8/vk8acquisition.h"

#include <gtest/gtest.h>

#include <string>

namespace Marlix::Emulator::vk8acquisitionstatus {
namespace {

constexpr uint16_t kStatusRegister = 8;
constexpr uint16_t kTriggerAddressRegister = 9;
constexpr uint8_t kComplete = 0x04;
constexpr uint8_t kTriggered = 0x02;

// One channel at 1 kHz, 64 samples after a trigger that the time-out gives at once.
Vk8AcquisitionPlan completingPlan() {
    Vk8AcquisitionPlan plan;
    plan.reading.sampleFrequency = 1e3;
    plan.reading.resolutionBits = 14;
    plan.reading.activeCount = 1;
    plan.reading.channels[0].enabled = true;
    plan.reading.granularity = 1;
    plan.reading.postTriggerGranules = 64;
    plan.reading.timeOutInUse = true;
    plan.reading.timeOutGranules = 0;
    plan.memorySamples = 1 << 16;
    InputStageSettings& stage = plan.stages[0];
    stage.rangeVolts = 2.0;
    stage.sampleFrequency = 1e3;
    stage.resolutionBits = 14;
    stage.codes = {0, 8192, 16383};
    plan.inputs[0].volts = [](int64_t) { return 0.5; };
    return plan;
}

TEST(Vk8AcquisitionStatus, AStopKeepsTheCompletedRecordsRegistersAndAStartCommandForgetsThem) {
    for (const bool forStart : {false, true}) {
        SCOPED_TRACE(forStart ? "start command" : "stop");
        Vk8Acquisition acquisition;
        std::string error;
        ASSERT_TRUE(acquisition.start(completingPlan(), error)) << error;
        acquisition.advance(10.0);
        ASSERT_EQ(acquisition.registerByte(kStatusRegister), uint8_t{kTriggered | kComplete});
        ASSERT_NE(acquisition.registerByte(kTriggerAddressRegister), uint8_t{0});

        if (forStart)
            acquisition.stopForStart();
        else
            acquisition.stop();
        EXPECT_EQ(acquisition.registerByte(kStatusRegister), forStart ? uint8_t{0} : uint8_t{kTriggered | kComplete});
        EXPECT_EQ(acquisition.registerByte(kTriggerAddressRegister) == uint8_t{0}, forStart);
        EXPECT_FALSE(acquisition.pending());
    }
}

}  // namespace
}  // namespace Marlix::Emulator::vk8acquisitionstatus
