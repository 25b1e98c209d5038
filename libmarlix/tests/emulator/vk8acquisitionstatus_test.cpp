// The emulated VK8's status and trigger registers after a measurement: a stop keeps them, as the
// stop reads them to tell whether the record was complete; a start command forgets them, also where
// it only arms a slave that waits for its master's start. A record worked out while a stop or start
// comes is late: it never shows complete.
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
        const Vk8Progress progress = acquisition.advance(10.0);
        ASSERT_TRUE(progress.record);
        ASSERT_TRUE(acquisition.complete(*progress.record));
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

TEST(Vk8AcquisitionStatus, ARecordDueShowsCompleteUnlessAStopOrStartCameMeanwhile) {
    enum class Meanwhile { Nothing, Stop, StopForStart, Start };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        uint8_t status;
    };
    for (const Case& c :
         {Case{"nothing", Meanwhile::Nothing, kTriggered | kComplete},
          Case{"stop", Meanwhile::Stop, kTriggered}, Case{"start command", Meanwhile::StopForStart, 0},
          Case{"start", Meanwhile::Start, 0}}) {
        SCOPED_TRACE(c.name);
        Vk8Acquisition acquisition;
        std::string error;
        ASSERT_TRUE(acquisition.start(completingPlan(), error)) << error;
        const Vk8Progress progress = acquisition.advance(10.0);
        ASSERT_TRUE(progress.record);
        EXPECT_EQ(acquisition.registerByte(kStatusRegister), uint8_t{kTriggered});
        EXPECT_TRUE(acquisition.pending()) << "the record is yet to come";
        EXPECT_EQ(progress.record->records().size(), 1U);

        switch (c.meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::Stop:
                acquisition.stop();
                break;
            case Meanwhile::StopForStart:
                acquisition.stopForStart();
                break;
            case Meanwhile::Start: {
                Vk8AcquisitionPlan later = completingPlan();
                later.startTime = 20.0;
                ASSERT_TRUE(acquisition.start(later, error)) << error;
                break;
            }
        }
        EXPECT_EQ(acquisition.complete(*progress.record), c.meanwhile == Meanwhile::Nothing);
        EXPECT_EQ(acquisition.registerByte(kStatusRegister), c.status);
        EXPECT_EQ(acquisition.pending(), c.meanwhile == Meanwhile::Start) << "only the new start runs";
    }
}

}  // namespace
}  // namespace Marlix::Emulator::vk8acquisitionstatus
