/*
 * Drives TMeasurement through zero calibration, factory calibration and measurement on a simulated
 * device thread, and checks what each ending leaves in the stored data. A scripted prompt stands
 * in for the dialogs, and a test pump for the event loop: on each turn it passes the thread's
 * queued messages to the sweep handler, which lets the run advance. Hooks in both let a case act
 * in mid-run, for example to delete the record, request a stop or start a second run. Cases then
 * compare the prompts shown, the modes posted as done and the series kept.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/sweep/headlesssweep.h"
#include "core/sweep/measurement.h"
#include "core/sweep/pointhandlers.h"
#include "core/sweep/tests/sweep_fixture.h"

namespace {

using namespace std::chrono_literals;

// The defaulted comparison lets a case compare the whole list of prompts, order included, in one
// expectation.
struct PromptCall {
    std::uint8_t mode;
    bool adjustment;
    bool operator==(const PromptCall&) const = default;
};

// Answers from a script per mode (start by default) and records every prompt shown.
class ScriptedPrompt : public TMeasPrompt {
  public:
    bool Execute(std::uint8_t mode, bool adjustment) override {
        calls.push_back({mode, adjustment});
        // The hook runs before the answer is returned, so whatever it changes is already in place
        // when the run continues.
        if (whileShown)
            whileShown(mode);
        // Worked out anew at every prompt, so a choice made at the zero-calibration prompt does
        // not carry over to the measurement prompt that follows. UseLast counts as accepting:
        // Execute returns true, and the caller has to ask UseLast() afterwards to tell it from
        // Start.
        useLast_ = mode == 2 && zeroAnswer == Answer::UseLast;
        const Answer answer = mode == 2 ? zeroAnswer : otherAnswer;
        return answer != Answer::Cancel;
    }
    bool UseLast() const override { return useLast_; }

    enum class Answer { Start, Cancel, UseLast };
    Answer zeroAnswer = Answer::Start;
    Answer otherAnswer = Answer::Start;
    std::vector<PromptCall> calls;
    // Runs while the prompt is up, as the handlers its event loop runs would.
    std::function<void(std::uint8_t mode)> whileShown;

  private:
    bool useLast_ = false;
};

// The headless pump, with hooks the test runs around each turn, and a watchdog that stops a
// run that never ends.
class TestPump : public TMessagePump {
  public:
    // A turn goes through the first hook, the watchdog, the messages and the second hook, in that
    // order. An overdue run is asked to stop and not aborted, so its wait can end in the ordinary
    // way and the case goes on to its checks. DevThread must exist by then.
    void ProcessMessages() override {
        if (beforeTurn)
            beforeTurn();
        if (std::chrono::steady_clock::now() > deadline_) {
            ADD_FAILURE() << "the run did not end";
            DevThread->RequestStop(true);
        }
        // With handling off, the thread's records stay queued and are never taken, which is how a
        // case provokes the hand-over timeout. The sleep keeps the waiting run from spinning.
        if (handleMessages)
            queue.ProcessMessages();
        else
            std::this_thread::sleep_for(10ms);
        if (afterTurn)
            afterTurn();
    }

    TSweepMessageHandler handler;
    // Built from the handler, so the handler must stay declared before it.
    TQueuePump queue{handler};
    std::function<void()> beforeTurn;
    std::function<void()> afterTurn;
    bool handleMessages = true;

  private:
    // Set once when the pump is built: the 60 s cover all runs of a case together, not each run.
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + 60s;
};

class MeasurementRun : public testing::Test {
  protected:
    MeasurementRun() {
        measurement.Config.SetStages({{1000.0, 10000.0, 1, 5}});
        measurement.Config.Voltage = 10.0;
        SystemData->SamplingPara.CaliAct = false;
        // Emptied here because some cases expect no thread state at all to be posted; the standby
        // message would otherwise look like a started run.
        globals.bus.take();  // the new thread's standby
    }

    // A zero calibration from an earlier run, valid for the set-up.
    void keepEarlierZeroCalibration() {
        ZeroCalibrationData->AssignConfig(measurement.Config);
        // These frequencies go 1000, 2000 up to 5000 Hz, while the set-up runs to 10000 Hz. That
        // does no harm, as the correction goes by index: the number of points and the assigned
        // configuration are what have to fit.
        for (int i = 0; i < 5; ++i)
            ZeroCalibrationData->AddPoint(1000.0 * (i + 1), -1.0, -2.0, 1.0, 1.0);
        ZeroCalibrationData->Valid = true;
    }

    // Lists the modes of the finished runs in the order they were posted: {2, 3} is a zero
    // calibration followed by a measurement.
    std::vector<std::uint32_t> runsDone() {
        std::vector<std::uint32_t> done;
        for (const auto& [wparam, lparam] : globals.posted(WM_RUN_DONE))
            done.push_back(wparam);
        return done;
    }

    // The order of these members matters. They are destroyed in reverse, so the run goes before
    // the prompt and pump it was given, and the thread before the globals.
    ScopedSweepGlobals globals;
    ScopedDeviceThread thread;
    TMeasurementData& measurement = globals.measurement;
    ScriptedPrompt prompt;
    TestPump pump;
    TMeasurement run{prompt, pump};
};

TEST_F(MeasurementRun, ZeroCalibrationThenMeasurementStoresBothSeries) {
    measurement.Config.ZeroCalibration = 1;
    measurement.AddPoint(1.0, 0, 0, 1, 1);  // of an earlier run: cleared

    EXPECT_EQ(run.RunMeasurement(), kResultDone);

    // Each of the two runs has its own prompt, mode 2 for the zero calibration and then mode 3 for
    // the measurement.
    EXPECT_EQ(prompt.calls, (std::vector<PromptCall>{{2, false}, {3, false}}));
    EXPECT_EQ(run.Mode, 3);
    EXPECT_TRUE(ZeroCalibrationData->Valid);
    EXPECT_TRUE(ZeroCalibrationData->MatchesConfig(measurement.Config));
    EXPECT_EQ(ZeroCalibrationData->GetCount(), 5);
    ASSERT_EQ(measurement.GetPointCount(), 5);
    EXPECT_EQ(measurement.GetPoint(0)->Frequency, 1000.0);
    EXPECT_EQ(measurement.GetPoint(4)->Frequency, 10000.0);
    EXPECT_EQ(measurement.InstrumentSN, std::to_string(kSimulatedSerialNumber));
    EXPECT_EQ(runsDone(), (std::vector<std::uint32_t>{2, 3}));
}

TEST_F(MeasurementRun, CancelledZeroCalibrationPromptRunsNothing) {
    measurement.Config.ZeroCalibration = 1;
    keepEarlierZeroCalibration();
    measurement.AddPoint(1.0, 0, 0, 1, 1);
    prompt.zeroAnswer = ScriptedPrompt::Answer::Cancel;

    EXPECT_EQ(run.RunMeasurement(), kResultStopped);

    EXPECT_EQ(prompt.calls, (std::vector<PromptCall>{{2, false}}));
    EXPECT_TRUE(globals.posted(WM_THREAD_STATE).empty());
    // Nothing may be cleared before the prompt is accepted: the earlier calibration stays valid
    // with its 5 points, and the measurement keeps its old one.
    EXPECT_TRUE(ZeroCalibrationData->Valid);
    EXPECT_EQ(ZeroCalibrationData->GetCount(), 5);
    EXPECT_EQ(measurement.GetPointCount(), 1);
}

TEST_F(MeasurementRun, ARecordDeletedWhileThePromptIsUpRunsNothing) {
    // At the zero-calibration prompt, and at the measurement prompt of a set-up without one.
    for (const std::uint8_t deletedAt : {std::uint8_t{2}, std::uint8_t{3}}) {
        SCOPED_TRACE(static_cast<int>(deletedAt));
        measurement.Config.ZeroCalibration = deletedAt == 2 ? 1 : 0;
        // Set again on each pass, since the hook of the pass before left it null.
        CurrentMeasurement = &measurement;
        prompt.whileShown = [deletedAt](std::uint8_t mode) {
            if (mode == deletedAt)
                CurrentMeasurement = nullptr;
        };
        EXPECT_EQ(run.RunMeasurement(), kResultNone);
        // No state posted and a thread still suspended show that the run noticed the missing
        // record after the prompt and before waking the thread.
        EXPECT_TRUE(globals.posted(WM_THREAD_STATE).empty());
        EXPECT_TRUE(DevThread->IsSuspended());
    }
}

TEST_F(MeasurementRun, UseLastKeepsTheZeroCalibrationAndGoesStraightToTheMeasurement) {
    measurement.Config.ZeroCalibration = 1;
    keepEarlierZeroCalibration();
    prompt.zeroAnswer = ScriptedPrompt::Answer::UseLast;

    EXPECT_EQ(run.RunMeasurement(), kResultDone);

    EXPECT_EQ(prompt.calls, (std::vector<PromptCall>{{2, false}, {3, false}}));
    EXPECT_TRUE(ZeroCalibrationData->Valid);
    EXPECT_EQ(ZeroCalibrationData->GetPoint(0)->Magnitude, -1.0);
    // Both prompts were shown, yet only mode 3 ran; the kept -1 dB shows that the calibration was
    // not measured again.
    EXPECT_EQ(runsDone(), (std::vector<std::uint32_t>{3}));
    // Corrected by index with the kept calibration's -1 dB: the curve sits 1 dB above the
    // simulated gain, which is at most about -39.2 dB.
    ASSERT_EQ(measurement.GetPointCount(), 5);
    // U1 and U2 carry no correction, so their ratio gives the raw gain. Subtracting the
    // calibration's -1 dB raises it: a raw -45 dB would be stored as -44 dB.
    const double simulated = 20 * std::log10(measurement.GetPoint(0)->U2 / measurement.GetPoint(0)->U1);
    EXPECT_NEAR(measurement.GetPoint(0)->Magnitude, simulated + 1.0, 1e-6);
}

TEST_F(MeasurementRun, FailedZeroCalibrationIsInvalidAndSkipsTheMeasurement) {
    struct Case {
        const char* name;
        bool handleMessages;
        bool stopOnceMeasuring;
        std::uint8_t result;
    };
    const Case cases[] = {
        {"stopped by the user", true, true, kResultStopped},
        {"records never taken", false, false, kResultHandOverTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass only, so the short time limits apply just to the case that has to run
        // into one.
        std::optional<ScopedDeviceThread> impatient;
        if (c.result == kResultHandOverTimeout) {
            impatient.emplace(7, ImpatientTiming());
            globals.bus.take();  // its standby
        }
        measurement.Config.ZeroCalibration = 1;
        keepEarlierZeroCalibration();
        prompt.calls.clear();
        pump.handleMessages = c.handleMessages;
        pump.beforeTurn = [&] {
            // Waiting for presampling makes sure the stop meets a calibration under way and not a
            // thread that has yet to start.
            if (c.stopOnceMeasuring && DevThread->GetState() == kStatePresampling)
                DevThread->RequestStop(true);
        };

        EXPECT_EQ(run.RunMeasurement(), c.result);

        EXPECT_EQ(prompt.calls, (std::vector<PromptCall>{{2, false}}));
        // The earlier calibration was valid when the run began. It is not brought back after a
        // failure, so a later measurement cannot be corrected with half-replaced data.
        EXPECT_FALSE(ZeroCalibrationData->Valid);
        EXPECT_EQ(measurement.GetPointCount(), 0);
        globals.bus.take();
        // Leave what the run left behind before the next case.
        pump.handleMessages = true;
        pump.beforeTurn = nullptr;
        // With handling on again, this turn works off the records the timed-out run left queued,
        // which would otherwise reach the next run.
        pump.ProcessMessages();
    }
}

TEST_F(MeasurementRun, FactoryCalibrationPromptIsCancellable) {
    FactCalibrationData->AddPoint(10.0, 0, 0, 1, 1);
    FactCalibrationData->Valid = true;
    prompt.otherAnswer = ScriptedPrompt::Answer::Cancel;

    // The argument reaches the prompt as its adjustment flag, as the recorded {1, true} shows.
    // Cancelling must leave the calibration in force untouched.
    EXPECT_EQ(run.RunFactoryCalibration(true), kResultStopped);

    EXPECT_EQ(prompt.calls, (std::vector<PromptCall>{{1, true}}));
    EXPECT_TRUE(FactCalibrationData->Valid);
    EXPECT_EQ(FactCalibrationData->GetCount(), 1);
}

TEST_F(MeasurementRun, RunRefusesAThreadThatIsNotSuspended) {
    // Starts a run on the thread directly, past TMeasurement: mode and configuration are set while
    // it is still suspended, and only then is it resumed.
    ASSERT_TRUE(DevThread->SetMode(3));
    ASSERT_TRUE(DevThread->SetConfig(measurement.Config));
    DevThread->SetNextState(kStatePreparing);
    DevThread->Resume();

    run.Mode = 3;
    EXPECT_EQ(run.Run(), kResultNone);

    // The run under way is not disturbed.
    while (!DevThread->IsSuspended())
        pump.ProcessMessages();
    EXPECT_EQ(DevThread->GetResult(), kResultDone);
    EXPECT_EQ(measurement.GetPointCount(), 5);
}

TEST_F(MeasurementRun, NoSecondRunStartsWhileOneIsAwaited) {
    // The moment that matters: the last point is stored, the thread finishes and suspends itself
    // with nothing more to wait for, and a handler starts a run before the first run has seen
    // the end of its own.
    ScriptedPrompt nestedPrompt;
    // Shares the pump but has its own prompt, so an empty list of calls shows that the refusal
    // came before the user was asked anything.
    TMeasurement nested(nestedPrompt, pump);
    std::vector<std::uint8_t> nestedResults;
    bool tried = false;
    pump.afterTurn = [&] {
        if (tried || measurement.GetPointCount() < 5)
            return;
        // Set before the nested calls: one that did turn the shared pump would come back into this
        // hook and start yet another attempt.
        tried = true;
        // Once the thread is suspended, a busy thread can no longer be the reason for the refusal;
        // what is left is that the first run is still being awaited.
        ASSERT_TRUE(DevThread->WaitSuspended(5s));
        nested.Mode = 3;
        nestedResults.push_back(nested.Run());
        nestedResults.push_back(nested.RunMeasurement());
        nestedResults.push_back(nested.RunFactoryCalibration(false));
    };

    EXPECT_EQ(run.RunMeasurement(), kResultDone);

    EXPECT_EQ(nestedResults, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_TRUE(nestedPrompt.calls.empty());
    EXPECT_EQ(measurement.GetPointCount(), 5);
    EXPECT_EQ(runsDone(), (std::vector<std::uint32_t>{3}));
    // Once the first has ended, the next one runs.
    pump.afterTurn = nullptr;
    // The refusal must end with the first run, or no later run could ever start.
    EXPECT_EQ(nested.RunMeasurement(), kResultDone);
}

}  // namespace

namespace {

TEST_F(MeasurementRun, FactoryCalibrationRecordsTheDefaultSweep) {
    FactCalibrationData->AddPoint(10.0, 5.0, 5.0, 1, 1);  // the calibration in force until now: replaced
    FactCalibrationData->Valid = true;
    SystemData->SamplingPara.CaliAct = true;

    EXPECT_EQ(run.RunFactoryCalibration(false), kResultDone);

    EXPECT_EQ(prompt.calls, (std::vector<PromptCall>{{1, false}}));
    EXPECT_EQ(run.Mode, 1);
    EXPECT_FALSE(FactCalibrationData->Valid) << "valid only once the service window has saved it";
    // Exactly the default number of points means the old 10 Hz point was cleared and not added to.
    // Start and stop come from the calibration's own defaults and not from the measurement's
    // set-up of 1 to 10 kHz.
    ASSERT_EQ(FactCalibrationData->GetCount(), TFactCalibrationData::kDefaultPoints);
    EXPECT_EQ(FactCalibrationData->GetPoint(0)->Frequency, TFactCalibrationData::kDefaultStart);
    EXPECT_EQ(FactCalibrationData->GetLastPoint()->Frequency, TFactCalibrationData::kDefaultStop);
    EXPECT_EQ(runsDone(), (std::vector<std::uint32_t>{1}));
}

}  // namespace
