#pragma once
// The one worker thread that owns the instrument and runs every sweep (factory calibration, zero
// calibration, measurement). It tells the rest of the program what it does only through bus
// messages, and hands each acquisition to the user-interface thread through one shared record:
// at most one record is in flight, and a record is never overwritten before it was taken.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/datetime.h"
#include "core/document/measconfig.h"
#include "core/document/samplingpara.h"
#include "core/sweep/scopedata.h"
#include "core/sweep/vk7abstract.h"

class TSweepPlanner;

inline constexpr std::uint8_t kStateStandby = 0, kStatePreparing = 1, kStatePresampling = 2,
                              kStateMeasuring = 3, kStatePaused = 4, kStateFinishing = 5;
// A sweep that prepares, presamples or measures goes on: a pause asked for now is taken at its
// next point.
inline constexpr bool SweepAdvancing(std::uint8_t state) {
    return state >= kStatePreparing && state <= kStateMeasuring;
}
// Run results: 0 none yet, 1 all points, 2 stopped, 3 not connected/set-up failed, 4 removed,
// 5 data-ready time-out, 6 read error, 7 other instrument error, 8 hand-over time-out.
inline constexpr std::uint8_t kResultNone = 0, kResultDone = 1, kResultStopped = 2, kResultNotConnected = 3,
                              kResultRemoved = 4, kResultReadyTimeout = 5, kResultReadError = 6,
                              kResultDeviceError = 7, kResultHandOverTimeout = 8;

// The thread's time limits; tests shorten them.
struct TDeviceThreadTiming {
    std::chrono::milliseconds DataReadyTimeout{2000};
    std::chrono::milliseconds HandOverTimeout{5000};
    std::chrono::milliseconds DeviceReadySettle{500};
    std::chrono::microseconds ReadyPollWait{10};
};

class TDeviceThread {
  public:
    // Starts the thread; it goes to standby and suspends itself at once. Returns once it has.
    TDeviceThread(std::unique_ptr<TVK7Abstract> instrument, TNotifyWindow window,
                  TDeviceThreadTiming timing = {});
    ~TDeviceThread();  // terminate, resume, join
    TDeviceThread(const TDeviceThread&) = delete;
    TDeviceThread& operator=(const TDeviceThread&) = delete;

    bool SetMode(std::uint8_t mode);            // only while suspended
    bool SetConfig(const TMeasConfig& config);  // only while suspended; keeps a copy
    void SetNextState(std::uint8_t state);
    std::uint8_t GetNextState() const;
    std::uint8_t GetState() const;
    std::uint8_t GetResult() const;
    // Wakes a suspended thread. Waking it for a run takes the run's copy of the sampling
    // parameters (and, for a factory calibration, of its sweep), so edits during the run do not
    // reach it.
    void Resume();
    bool IsSuspended() const;
    // Waits up to timeout for the thread to have suspended itself; true when it has.
    bool WaitSuspended(std::chrono::milliseconds timeout) const;

    void RequestPause(bool on);
    bool IsPauseRequested() const;
    void RequestContinue(bool on);
    bool IsContinueRequested() const;
    void RequestStop(bool on);
    bool IsStopRequested() const;
    void SetReinitNeeded(bool on);
    bool TakeReinitNeeded();

    void GetScopeData(TScopeData& out) const;  // copy of the shared record, samples included
    void SetDataPending(bool pending);         // false wakes a thread waiting for the hand-over
    bool IsDataPending() const;
    void SetLastAmplitude(double voltsRms);
    double GetLastAmplitude() const;

    bool GetCalibrationDate(TDateTime& date);  // only in standby
    // As the instrument reported it when the last run ended (or at the last calibration-date
    // query); the instrument itself is the device thread's while a run goes on.
    void GetLastStatus(std::int32_t& code, std::string& name) const;
    std::uint64_t GetLibraryVersion() const;
    // Seconds the thread's runs have spent in their deliberate waits since it started (settling
    // after the start, amplitude ramps, waiting for the user-interface thread to take a record).
    double GetWaitSeconds() const;

  private:
    // Why ok went false.
    struct TFailures {
        bool SetupFailed = false;
        bool ReadyTimeout = false;
        bool ReadError = false;
        bool HandOverTimeout = false;
    };
    void Execute();
    void SuspendSelf();
    void SetState(std::uint8_t state);  // and announces it
    void SetResult(std::uint8_t result);
    void AddWaitSeconds(double seconds);
    void TakeRunSnapshot();
    void KeepLastStatus();

    void GotoStandby();
    void PrepareMeasurement();
    void InitInstrument(std::uint32_t& serialNumber);
    void PerformPresampling();
    void PerformMeasurement();
    bool TakeRequest(bool& request, std::uint8_t inState);  // clears it when taken
    void WaitWhilePaused();
    void PerformSingleMeasurement();
    void PerformAutoRanging(std::int32_t passLimit);
    void PerformDataSampling();
    void StoreScopeData(std::uint64_t count);
    bool WaitDataTaken();
    void FinishMeasurement();
    std::uint8_t FailureResult();
    void AddRampSeconds();
    bool AutoRanging() const;  // on either channel
    bool Terminated() const;

    const std::unique_ptr<TVK7Abstract> instrument_;
    const TDeviceThreadTiming timing_;

    // Guarded by mutex_ ("DeviceThread").
    mutable std::mutex mutex_;
    std::condition_variable wake_;               // the thread waits on it
    mutable std::condition_variable suspended_;  // callers wait on it
    bool terminated_ = false;
    bool suspendedFlag_ = false;
    std::uint8_t state_ = kStateStandby;
    std::uint8_t nextState_ = kStateStandby;
    bool reinitNeeded_ = true;
    bool pauseRequested_ = false;
    bool continueRequested_ = false;
    bool stopRequested_ = false;
    TScopeData shared_;
    bool dataPending_ = false;
    double lastMinAmplitude_;
    std::uint8_t result_ = kResultNone;
    double waitSeconds_ = 0.0;
    std::int32_t lastStatus_ = 0;
    std::string lastStatusText_;

    // Written only while the thread is suspended.
    std::uint8_t mode_ = 0;
    std::unique_ptr<TMeasConfig> config_;
    TSamplingValues para_;  // the run's copy
    TSweepStage factorySweep_;
    double factoryAmplitude_ = 0.0;

    // The device thread's own.
    bool ok_ = true;
    bool repreparing_ = false;  // the first run's second preparation
    TFailures failures_;
    TWorkingRecord work_;
    double lastSourceRange_ = 0.0;
    double lastReceiverRange_ = 0.0;
    std::uint16_t pointCount_ = 0;
    std::unique_ptr<TSweepPlanner> planner_;
    // Kept from one acquisition to the next, so that a sweep does not allocate per record; the
    // hand-over buffer trades places with the shared record's samples.
    std::vector<float> receiverBuffer_;
    std::vector<float> sourceBuffer_;
    std::vector<TSamplePair> handOverBuffer_;

    std::thread thread_;  // last: starts once everything above exists
};

// Created by the main window (and by the headless sweep runner).
extern std::unique_ptr<TDeviceThread> DevThread;
