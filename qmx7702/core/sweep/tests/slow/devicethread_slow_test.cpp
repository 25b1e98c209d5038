// The device thread's real time limits, end to end: these runs take seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/sweep/devicethread.h"
#include "core/base/messagebus.h"
#include "core/sweep/runmode.h"
#include "core/document/systemdata.h"
#include "core/sweep/tests/devicethread_run_driver.h"
#include "core/sweep/tests/scripted_instrument.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each run below talks to a scripted instrument through a device thread of its own, while the
// system data and the message window are shared through the program's globals.
class DeviceThreadSlow : public testing::Test {
  protected:
    void SetUp() override {
        SystemData = std::make_unique<TSystemData>();
        UseQuickSampling(SystemData->SamplingPara);
        config_.SetStages({{1e3, 1e5, 1, 3}});
        // The program keeps a pointer to bus_ from here on, so TearDown has to unregister it
        // before the fixture is destroyed.
        RegisterWindow(&bus_, true);
    }
    void TearDown() override {
        RegisterWindow(&bus_, false);
        SystemData.reset();
    }

    QueueReceiver bus_;
    TMeasConfig config_;
};

TEST_F(DeviceThreadSlow, RealLimitsSettleAndTimeOutNoEarlierThanDesigned) {
    const TDeviceThreadTiming real;
    EXPECT_EQ(real.DataReadyTimeout, 2000ms);
    EXPECT_EQ(real.HandOverTimeout, 5000ms);
    EXPECT_EQ(real.DeviceReadySettle, 500ms);

    {
        TDeviceThread thread(std::make_unique<ScriptedInstrument>(InstrumentScript{.neverReadyFrom = 1}), 0);
        // Empties the queue, so that PlayRun starts without messages left from before the run.
        bus_.take();
        const auto started = Clock::now();
        const RunOutcome outcome = PlayRun(thread, bus_, kRunMeasurement, &config_);
        EXPECT_EQ(outcome.result, kResultReadyTimeout);
        // Only a lower bound, 500 ms + 2000 ms = 2.5 s: a busy machine may make the run longer but
        // never shorter.
        EXPECT_GE(Clock::now() - started, real.DeviceReadySettle + real.DataReadyTimeout);
        EXPECT_GE(thread.GetWaitSeconds(), 0.5);
    }
    {
        TDeviceThread thread(std::make_unique<ScriptedInstrument>(InstrumentScript{}), 0);
        thread.SetReinitNeeded(false);
        bus_.take();
        const auto started = Clock::now();
        // With nobody taking the records, the hand-over runs into its own limit of 5000 ms.
        const RunOutcome outcome = PlayRun(thread, bus_, kRunMeasurement, &config_, {.takeRecords = false});
        EXPECT_EQ(outcome.result, kResultHandOverTimeout);
        EXPECT_GE(Clock::now() - started, real.DeviceReadySettle + real.HandOverTimeout);
        // The settling and the hand-over wait both count: 0.5 s + 5.0 s = 5.5 s.
        EXPECT_GE(thread.GetWaitSeconds(), 5.5);
    }
}

}  // namespace
