/*
 * Runs a sweep as a state machine on a thread of its own: Execute fetches the next state, performs
 * that step, and in standby parks until Resume or destruction. One mutex guards the states,
 * request flags and last status; wake_ signals the waiting thread and suspended_ tells others that
 * it has parked. Mode, set-up and run snapshot are written without the mutex and may change only
 * while the thread is suspended. A run therefore starts with SetMode, SetConfig and SetNextState,
 * and Resume comes last.
 */
#include "core/sweep/devicethread.h"

#include <sys/prctl.h>

#include <limits>
#include <utility>

#include "core/calibration/factcalibrationdata.h"
#include "core/base/messagebus.h"
#include "core/sweep/runmode.h"
#include "core/sweep/sweepplanner.h"
#include "core/document/systemdata.h"
#include "core/base/topics.h"

std::unique_ptr<TDeviceThread> DevThread;

TDeviceThread::TDeviceThread(std::unique_ptr<TVK7Abstract> instrument, TNotifyWindow window,
                             TDeviceThreadTiming timing)
    : instrument_(std::move(instrument)),
      timing_(timing),
      lastMinAmplitude_(std::numeric_limits<double>::quiet_NaN()) {
    // The thread does not exist yet, so the instrument and the status members can be used without
    // the lock.
    instrument_->SetRemovedNotifyWindow(window);
    lastStatus_ = instrument_->GetLastStatus();
    lastStatusText_ = instrument_->GetLastStatusText();
    thread_ = std::thread([this] { Execute(); });
    // Callers hand over mode and set-up only while the thread is suspended.
    std::unique_lock lock(mutex_);
    // Returns once Execute has passed through standby and parked itself for the first time.
    suspended_.wait(lock, [this] { return suspendedFlag_; });
}

TDeviceThread::~TDeviceThread() {
    {
        // Both flags change under the mutex, so the thread cannot miss them between testing its
        // wait condition and going to sleep.
        const std::lock_guard lock(mutex_);
        terminated_ = true;
        suspendedFlag_ = false;
    }
    wake_.notify_all();
    // Execute looks at terminated_ only between steps, so the join lasts as long as the step in
    // progress. A long step has to ask Terminated() itself.
    thread_.join();
}

void TDeviceThread::Execute() {
    // The data-ready poll asks for 10 us between questions; the default timer slack of 50 us would
    // make each wait six times as long, and every record's end that much later seen.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    for (;;) {
        std::uint8_t next;
        {
            const std::lock_guard lock(mutex_);
            if (terminated_)
                return;
            // The value is copied and the lock released, so requests can arrive while a step runs.
            // nextState_ is not reset here: a step that leaves it unchanged is performed again.
            next = nextState_;
        }
        switch (next) {
            case kStatePreparing:
                PrepareMeasurement();
                break;
            case kStatePresampling:
                PerformPresampling();
                break;
            case kStateMeasuring:
                PerformMeasurement();
                break;
            case kStateFinishing:
                FinishMeasurement();
                break;
            default:  // standby, and anything that is no step of its own
                // GotoStandby comes before the suspension, so whoever is released by suspended_
                // finds it already done.
                GotoStandby();
                SuspendSelf();
                break;
        }
    }
}

void TDeviceThread::SuspendSelf() {
    std::unique_lock lock(mutex_);
    if (terminated_)
        return;
    suspendedFlag_ = true;
    suspended_.notify_all();
    // The request methods notify wake_ too. The condition sends the thread back to sleep unless it
    // was resumed or is to end.
    wake_.wait(lock, [this] { return !suspendedFlag_ || terminated_; });
}

void TDeviceThread::Resume() {
    {
        // The lock ends with this block because GetNextState takes the same mutex.
        const std::lock_guard lock(mutex_);
        if (!suspendedFlag_)
            return;
    }
    // The thread stays suspended until told otherwise, so nothing reads what is copied here.
    if (GetNextState() == kStatePreparing)
        TakeRunSnapshot();
    {
        // Clearing the flag under the mutex also makes the unlocked writes to mode_, config_ and
        // the snapshot visible: the thread takes the same mutex before it goes on.
        const std::lock_guard lock(mutex_);
        suspendedFlag_ = false;
    }
    wake_.notify_all();
}

// Copies what the run needs, so that later changes to the globals do not reach a sweep in
// progress. Without SystemData the previous parameters stay; without a factory calibration object
// its default sweep and amplitude are used.
void TDeviceThread::TakeRunSnapshot() {
    if (SystemData)
        para_ = SystemData->SamplingPara;
    if (FactCalibrationData) {
        const TFactCalibrationData& fc = *FactCalibrationData;
        factorySweep_ = {fc.Start, fc.Stop, fc.Logarithmic, fc.Points};
        factoryAmplitude_ = fc.Amplitude;
    } else {
        factorySweep_ = {TFactCalibrationData::kDefaultStart, TFactCalibrationData::kDefaultStop,
                         TFactCalibrationData::kDefaultLogarithmic, TFactCalibrationData::kDefaultPoints};
        factoryAmplitude_ = TFactCalibrationData::kDefaultAmplitude;
    }
}

bool TDeviceThread::IsSuspended() const {
    const std::lock_guard lock(mutex_);
    return suspendedFlag_;
}

// Returns at once if the thread is already suspended, and false if it is still running when the
// time is up.
bool TDeviceThread::WaitSuspended(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return suspended_.wait_until(lock, std::chrono::steady_clock::now() + timeout,
                                 [this] { return suspendedFlag_; });
}

// Refused while the thread runs. The check covers the write after it only as long as no other
// thread calls Resume in between.
bool TDeviceThread::SetMode(std::uint8_t mode) {
    if (!IsSuspended())
        return false;
    mode_ = mode;
    return true;
}

bool TDeviceThread::SetConfig(const TMeasConfig& config) {
    if (!IsSuspended())
        return false;
    // The thread gets its own copy, so the caller may change or drop the set-up afterwards.
    config_ = std::make_unique<TMeasConfig>(config);
    return true;
}

void TDeviceThread::SetNextState(std::uint8_t state) {
    const std::lock_guard lock(mutex_);
    nextState_ = state;
}

std::uint8_t TDeviceThread::GetNextState() const {
    const std::lock_guard lock(mutex_);
    return nextState_;
}

std::uint8_t TDeviceThread::GetState() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

std::uint8_t TDeviceThread::GetResult() const {
    const std::lock_guard lock(mutex_);
    return result_;
}

void TDeviceThread::SetState(std::uint8_t state) {
    {
        const std::lock_guard lock(mutex_);
        state_ = state;
    }
    // Sent after the lock is released, so a receiver that calls GetState does not meet a mutex
    // still held here.
    BroadcastMessage(WM_THREAD_STATE, state, mode_);
}

void TDeviceThread::SetResult(std::uint8_t result) {
    const std::lock_guard lock(mutex_);
    result_ = result;
}

// Only records the request and wakes a waiting step; it does not resume a suspended thread. The
// continue and stop requests work the same way.
void TDeviceThread::RequestPause(bool on) {
    {
        const std::lock_guard lock(mutex_);
        pauseRequested_ = on;
    }
    wake_.notify_all();
}

bool TDeviceThread::IsPauseRequested() const {
    const std::lock_guard lock(mutex_);
    return pauseRequested_;
}

void TDeviceThread::RequestContinue(bool on) {
    {
        const std::lock_guard lock(mutex_);
        continueRequested_ = on;
    }
    wake_.notify_all();
}

bool TDeviceThread::IsContinueRequested() const {
    const std::lock_guard lock(mutex_);
    return continueRequested_;
}

void TDeviceThread::RequestStop(bool on) {
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = on;
    }
    wake_.notify_all();
}

bool TDeviceThread::IsStopRequested() const {
    const std::lock_guard lock(mutex_);
    return stopRequested_;
}

void TDeviceThread::SetReinitNeeded(bool on) {
    const std::lock_guard lock(mutex_);
    reinitNeeded_ = on;
}

// Reading and clearing are one locked step, so each request is taken once and one set meanwhile is
// not lost.
bool TDeviceThread::TakeReinitNeeded() {
    const std::lock_guard lock(mutex_);
    return std::exchange(reinitNeeded_, false);
}

// The whole record is copied under the lock, so a caller never sees parts of two records.
void TDeviceThread::GetScopeData(TScopeData& out) const {
    const std::lock_guard lock(mutex_);
    out = shared_;
}

void TDeviceThread::SetDataPending(bool pending) {
    {
        const std::lock_guard lock(mutex_);
        dataPending_ = pending;
    }
    // Only clearing the flag can let a waiting thread go on; setting it wakes no one.
    if (!pending)
        wake_.notify_all();
}

bool TDeviceThread::IsDataPending() const {
    const std::lock_guard lock(mutex_);
    return dataPending_;
}

void TDeviceThread::SetLastAmplitude(double voltsRms) {
    const std::lock_guard lock(mutex_);
    lastMinAmplitude_ = voltsRms;
}

// NaN until the first amplitude is set, so callers must test with isnan and not by comparison.
double TDeviceThread::GetLastAmplitude() const {
    const std::lock_guard lock(mutex_);
    return lastMinAmplitude_;
}

// Talks to the instrument in the caller's thread, which is allowed only while the device thread is
// parked in standby. The generator's date is read but not passed on.
bool TDeviceThread::GetCalibrationDate(TDateTime& date) {
    if (GetState() != kStateStandby || !IsSuspended())
        return false;
    TDateTime generatorDate = 0.0;
    const bool done = instrument_->Open() && instrument_->GetCalibrationDate(date, generatorDate);
    // Runs after a failure as well, so GetLastStatus can then give the reason.
    KeepLastStatus();
    return done;
}

// The instrument is asked before the lock is taken, so others do not wait for it. Code and text
// are then stored together and always belong to the same call.
void TDeviceThread::KeepLastStatus() {
    const std::int32_t code = instrument_->GetLastStatus();
    std::string name = instrument_->GetLastStatusText();
    const std::lock_guard lock(mutex_);
    lastStatus_ = code;
    lastStatusText_ = std::move(name);
}

void TDeviceThread::GetLastStatus(std::int32_t& code, std::string& name) const {
    const std::lock_guard lock(mutex_);
    code = lastStatus_;
    name = lastStatusText_;
}

std::uint64_t TDeviceThread::GetLibraryVersion() const {
    return instrument_->GetLibraryVersion();
}

void TDeviceThread::AddWaitSeconds(double seconds) {
    const std::lock_guard lock(mutex_);
    waitSeconds_ += seconds;
}

double TDeviceThread::GetWaitSeconds() const {
    const std::lock_guard lock(mutex_);
    return waitSeconds_;
}

bool TDeviceThread::Terminated() const {
    const std::lock_guard lock(mutex_);
    return terminated_;
}

// One auto-ranging channel is enough. The snapshot can be read without the lock because it changes
// only while the thread is suspended.
bool TDeviceThread::AutoRanging() const {
    return para_.AutoRangSrc || para_.AutoRangRcv;
}
