// The run's state machine: preparation, presampling, the measuring loop and finishing.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <limits>
#include <utility>

#include "core/sweep/devicethread.h"
#include "core/sweep/devicethread_log.h"
#include "core/base/messagebus.h"
#include "core/sweep/runmode.h"
#include "core/sweep/sweepplanner.h"
#include "core/base/topics.h"

namespace {

constexpr std::int32_t kPresamplingPasses = 12;
constexpr std::int32_t kRepetitionPasses = 5;

}  // namespace

void TDeviceThread::GotoStandby() {
    const TStepLog log("GotoStandby");
    SetState(kStateStandby);
    SetNextState(kStateStandby);
}

void TDeviceThread::PrepareMeasurement() {
    const TStepLog log("PrepareMeasurement");
    {
        const std::lock_guard lock(mutex_);
        result_ = kResultNone;
        // Preparing again within a run keeps what the user asked for meanwhile.
        if (!repreparing_) {
            pauseRequested_ = false;
            continueRequested_ = false;
            stopRequested_ = false;
        }
    }
    repreparing_ = false;
    SetState(kStatePreparing);

    std::vector<TSweepStage> stages;
    work_ = {};
    if (mode_ == kRunFactoryCalibration) {
        stages = {factorySweep_};
        pointCount_ = factorySweep_.PointsPerSweep;
        work_.Amplitude = factoryAmplitude_;
    } else if (config_) {
        stages = config_->Stages;
        pointCount_ = config_->GetTotalPoints();
        work_.Amplitude = config_->Voltage;
    } else {
        pointCount_ = 0;
    }
    ok_ = true;
    failures_ = {};
    lastSourceRange_ = 0.0;
    lastReceiverRange_ = 0.0;
    // Data pending is left as it is: a record of a run that ended early may still be on its way
    // to the user-interface thread, and its late release must not release this run's first record.
    // The first record waits for it instead.
    {
        const std::lock_guard lock(mutex_);
        lastMinAmplitude_ = std::numeric_limits<double>::quiet_NaN();
    }
    planner_ = std::make_unique<TSweepPlanner>(*instrument_, para_, mode_, std::move(stages));
    work_.Frequency = planner_->GetStartFrequency();

    std::uint32_t serialNumber = 0;
    InitInstrument(serialNumber);
    if (ok_) {
        bool on = true;
        ok_ = instrument_->SetOutputOn(on) && on;
    }
    if (ok_)
        ok_ = instrument_->GeneratorStart();
    if (!ok_) {
        SetNextState(kStateFinishing);
        return;
    }
    BroadcastMessage(WM_DEVICE_READY, serialNumber, mode_);
    const auto settleStart = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, settleStart + timing_.DeviceReadySettle, [this] { return terminated_; });
    }
    AddWaitSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - settleStart).count());
    // Checked only now: finishing stops the generator and switches the output off, which needs
    // the instrument set up, so an empty sweep ends with the same steps as a full one.
    if (pointCount_ == 0) {
        LogInfo("TDeviceThread.PrepareMeasurement() --- the sweep has no frequency point");
        SetResult(kResultDone);
        SetNextState(kStateFinishing);
        return;
    }
    SetNextState(kStatePresampling);
}

void TDeviceThread::AddRampSeconds() {
    AddWaitSeconds(planner_->TakeRampSeconds());
}

void TDeviceThread::PerformPresampling() {
    const TStepLog log("PerformPresampling");
    SetState(kStatePresampling);
    planner_->CalcAverages(work_, true, GetLastAmplitude());
    planner_->SetSamplingParam(work_, true, ok_);
    AddRampSeconds();
    work_.Repetition = 1;
    if (AutoRanging())
        PerformAutoRanging(kPresamplingPasses);
    else
        PerformDataSampling();
    if (ok_) {
        SetDataPending(true);
        BroadcastMessage(WM_THREAD_DATA, kPresamplingRecord, 0);
    }

    if (!ok_) {
        SetNextState(kStateFinishing);
    } else if (IsStopRequested()) {
        SetResult(kResultStopped);
        SetNextState(kStateFinishing);
    } else if (TakeReinitNeeded()) {
        // The record just posted is taken first; a stop asked for on its notice is honoured now.
        if (!WaitDataTaken()) {
            failures_.HandOverTimeout = true;
            ok_ = false;
            SetNextState(kStateFinishing);
        } else if (IsStopRequested()) {
            SetResult(kResultStopped);
            SetNextState(kStateFinishing);
        } else {
            repreparing_ = true;
            SetNextState(kStatePreparing);
        }
    } else {
        SetNextState(kStateMeasuring);
    }
}

void TDeviceThread::PerformMeasurement() {
    const TStepLog log("PerformMeasurement");
    SetState(kStateMeasuring);
    bool done = false;
    while (ok_ && !done && !Terminated()) {
        if (GetState() == kStateMeasuring) {
            planner_->CalcAverages(work_, false, GetLastAmplitude());
            planner_->SetSamplingParam(work_, false, ok_);
            AddRampSeconds();
            PerformSingleMeasurement();
            planner_->NextPoint(work_);
        }
        if (ok_ && TakeRequest(pauseRequested_, kStateMeasuring))
            SetState(kStatePaused);
        if (ok_ && TakeRequest(continueRequested_, kStatePaused))
            SetState(kStateMeasuring);
        const bool stop = ok_ && IsStopRequested();
        if (stop) {
            SetResult(kResultStopped);
            done = true;
        }
        if (work_.PointIndex >= pointCount_) {
            SetResult(kResultDone);
            done = true;
        }
        if (!done)
            WaitWhilePaused();
    }
    SetNextState(kStateFinishing);
}

bool TDeviceThread::TakeRequest(bool& request, std::uint8_t inState) {
    const std::lock_guard lock(mutex_);
    if (state_ != inState || !request)
        return false;
    request = false;
    return true;
}

// Nothing is acquired while paused; a continue, a stop or the end of the thread wakes it.
void TDeviceThread::WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    if (state_ == kStatePaused)
        wake_.wait(lock, [this] { return continueRequested_ || stopRequested_ || terminated_; });
}

void TDeviceThread::PerformSingleMeasurement() {
    const TStepLog log("PerformSingleMeasurement");
    for (work_.Repetition = 1; ok_ && work_.Repetition <= work_.Averages; ++work_.Repetition) {
        if (AutoRanging())
            PerformAutoRanging(kRepetitionPasses);
        else
            PerformDataSampling();
        if (ok_) {
            SetDataPending(true);
            BroadcastMessage(WM_THREAD_DATA, kRepetitionRecord, 0);
        }
    }
    if (ok_) {
        if (WaitDataTaken()) {
            SetDataPending(true);
            BroadcastMessage(WM_THREAD_DATA, kPointComplete, 0);
        } else {
            failures_.HandOverTimeout = true;
            ok_ = false;
        }
    }
    // The point has been stored on the other side only once this one is taken.
    if (ok_ && !WaitDataTaken()) {
        failures_.HandOverTimeout = true;
        ok_ = false;
    }
}

std::uint8_t TDeviceThread::FailureResult() {
    if (failures_.SetupFailed)
        return kResultNotConnected;
    if (instrument_->IsRemoved())
        return kResultRemoved;
    if (failures_.ReadyTimeout)
        return kResultReadyTimeout;
    if (failures_.ReadError)
        return kResultReadError;
    if (failures_.HandOverTimeout)
        return kResultHandOverTimeout;
    return kResultDeviceError;
}

void TDeviceThread::FinishMeasurement() {
    const TStepLog log("FinishMeasurement");
    SetState(kStateFinishing);
    // After a failure the generator is left as it is: the instrument may not answer.
    if (ok_)
        ok_ = instrument_->GeneratorStop();
    if (ok_) {
        bool on = false;
        ok_ = instrument_->SetOutputOn(on) && !on;
    }
    if (!ok_) {
        const std::uint8_t result = FailureResult();
        SetResult(result);
        if (result != kResultNotConnected)
            LogError(
                FormatLogText("VK7 Error! Sweep: %d/%d; Frequency: %g; SampFrequency: %g; Samples: %" PRId64,
                              static_cast<int>(work_.PointIndex), static_cast<int>(pointCount_),
                              work_.Frequency, work_.SampleFrequency, work_.RecordLength));
    }
    KeepLastStatus();
    SetNextState(kStateStandby);
}
