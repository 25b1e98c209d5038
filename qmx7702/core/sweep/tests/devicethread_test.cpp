/*
 * Runs the device thread against a scripted instrument and checks the states, records, results and
 * log lines of whole runs. The fixture's start builds a fresh thread with its own instrument and
 * log; run then hands over to PlayRun, which plays the user-interface side until the thread is
 * back in standby. Scripts provoke failures from the instrument side, while onMessage callbacks
 * make requests from the interface side. A callback runs before PlayRun releases the record, so a
 * request made there reaches the thread while that record is still pending.
 */
#include "core/sweep/devicethread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/calibration/factcalibrationdata.h"
#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/sweep/runmode.h"
#include "core/document/systemdata.h"
#include "core/sweep/tests/devicethread_run_driver.h"
#include "core/sweep/tests/scripted_instrument.h"
#include "core/tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Limits a healthy run never reaches; tests shorten the one they provoke.
constexpr TDeviceThreadTiming kRelaxed{10s, 10s, 5ms, 10us};

// The default sweep has three points, 1, 10 and 100 kHz, with two repetitions each. A run that
// prepares once therefore yields 1 presampling record and 3 · 2 = 6 repetition records.
class DeviceThread : public testing::Test {
  protected:
    void SetUp() override {
        SystemData = std::make_unique<TSystemData>();
        TSamplingPara& para = SystemData->SamplingPara;
        UseQuickSampling(para);
        para.FixedAvg = true;  // two acquisitions per point
        para.AvgFixed = 2;
        config_.SetStages({{1e3, 1e5, 1, 3}});
        config_.Voltage = 10.0;
        RegisterWindow(&bus_, true);
        LogLevelThreshold = kLogLevelWarning;
    }

    // The thread is destroyed first because it still uses the window, the log and the global data
    // released after it.
    void TearDown() override {
        thread_.reset();
        RegisterWindow(&bus_, false);
        CloseLogFile();
        LogLevelThreshold = kLogLevelError;
        SystemData.reset();
        FactCalibrationData.reset();
    }

    // A new thread over a new scripted instrument, with a log of its own.
    ScriptedInstrument& start(InstrumentScript script = {}, TDeviceThreadTiming timing = kRelaxed) {
        // The old thread has to be gone before its log is closed and deleted. Removing the folder
        // lets logText count the lines of the new thread alone.
        thread_.reset();
        CloseLogFile();
        std::filesystem::remove_all(GetLogFolder(false));
        EXPECT_TRUE(OpenLogFile());
        auto instrument = std::make_unique<ScriptedInstrument>(std::move(script));
        // The thread takes ownership in the next step, so this pointer is valid only as long as
        // thread_ holds the same thread.
        instrument_ = instrument.get();
        thread_ = std::make_unique<TDeviceThread>(std::move(instrument), 0, timing);
        // If this message stayed in the queue, PlayRun would take it for the end of the next run
        // and stop listening at once.
        bus_.take();  // the standby announcement of the start
        return *instrument_;
    }

    // The configuration is passed for every mode, but a factory calibration run takes its sweep
    // from FactCalibrationData instead.
    RunOutcome run(const UiPlay& ui = {}, std::uint8_t mode = kRunMeasurement) {
        return PlayRun(*thread_, bus_, mode, &config_, ui);
    }

    // Joins the contents of all files in the log folder, so a count does not depend on how many
    // files the log uses or what they are called.
    static std::string logText() {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(GetLogFolder(false)))
            text += readFileBytes(entry.path().string());
        return text;
    }

    QueueReceiver bus_;
    TMeasConfig config_;
    std::unique_ptr<TDeviceThread> thread_;
    ScriptedInstrument* instrument_ = nullptr;
};

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::int64_t countOf(const std::string& text, const std::string& part) {
    std::int64_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The member pointer selects the source or the receiver channel. The result is the largest
// absolute value, and 0 for a record without samples.
float peak(const TScopeData& record, float TSamplePair::*channel) {
    float p = 0.0f;
    for (const TSamplePair& pair : record.Samples)
        p = std::max(p, std::fabs(pair.*channel));
    return p;
}

TEST_F(DeviceThread, StartsSuspendedInStandby) {
    start();
    EXPECT_TRUE(thread_->IsSuspended());
    EXPECT_EQ(thread_->GetState(), kStateStandby);
    EXPECT_EQ(thread_->GetResult(), kResultNone);
    EXPECT_EQ(thread_->GetLibraryVersion(), MakeLibraryVersion(0, 7, 2, 2));
    TDateTime date = 0.0;
    EXPECT_TRUE(thread_->GetCalibrationDate(date));
    EXPECT_GT(date, 0.0);
}

// A new thread has re-initialisation pending and goes through preparing and presampling twice
// before it measures. SetReinitNeeded(true) brings that back, so the three runs open the device 2
// + 1 + 2 = 5 times.
TEST_F(DeviceThread, FirstRunPreparesTwiceLaterRunsOnceUntilADeviceRemoval) {
    const ScriptedInstrument& instrument = start();
    // In the traces S1 is preparing, S2 presampling, S3 measuring, S4 paused, S5 finishing and S0
    // standby. D1 announces a presampling record, D2 a repetition and D3 a completed point, so one
    // point with two repetitions reads D2 D2 D3.
    const std::string point = "D2 D2 D3";
    const std::string twice = "S1 R S2 D1 S1 R S2 D1 S3 " + point + " " + point + " " + point + " S5 S0";
    const std::string once = "S1 R S2 D1 S3 " + point + " " + point + " " + point + " S5 S0";

    const RunOutcome first = run();
    EXPECT_EQ(first.result, kResultDone);
    EXPECT_EQ(first.trace(), twice);
    const RunOutcome second = run();
    EXPECT_EQ(second.trace(), once);
    EXPECT_EQ(second.result, kResultDone);
    thread_->SetReinitNeeded(true);
    const RunOutcome afterRemoval = run();
    EXPECT_EQ(afterRemoval.trace(), twice);
    EXPECT_EQ(instrument.opens, 5);

    for (const RunOutcome* outcome : {&first, &second, &afterRemoval}) {
        EXPECT_TRUE(outcome->pendingAtEveryNotice);
        for (const BusMessage& m : outcome->messages) {
            if (m.topic == WM_THREAD_STATE || m.topic == WM_DEVICE_READY) {
                EXPECT_EQ(m.lparam, kRunMeasurement);
            }
            if (m.topic == WM_DEVICE_READY) {
                EXPECT_EQ(m.wparam, kSimulatedSerialNumber);
            }
        }
    }

    // Presampling record, then point p repetition r at records[1 + 2p + r - 1].
    ASSERT_EQ(second.records.size(), 7u);
    const double frequencies[] = {1e3, 1e4, 1e5};
    for (std::size_t i = 0; i < second.records.size(); ++i) {
        SCOPED_TRACE(i);
        const TScopeData& r = second.records[i];
        const bool presampling = i == 0;
        // For i = 4 this gives point (4 - 1) / 2 = 1 and repetition (4 - 1) % 2 + 1 = 2.
        // Presampling uses the first frequency and reports itself as a single acquisition.
        const std::size_t p = presampling ? 0 : (i - 1) / 2;
        EXPECT_EQ(r.PointIndex, p);
        EXPECT_EQ(r.Averages, presampling ? 1 : 2);
        EXPECT_EQ(r.Repetition, presampling ? 1 : (i - 1) % 2 + 1);
        EXPECT_DOUBLE_EQ(r.Frequency, frequencies[p]);
        EXPECT_EQ(r.Amplitude, 10.0);
        EXPECT_EQ(r.Resolution, p == 2 ? 14 : 16);  // 2e7 samples per second at 100 kHz
        EXPECT_EQ(r.SourceRange, kScriptedSourceRange);
        EXPECT_EQ(r.ReceiverRange, kScriptedReceiverRange);
        EXPECT_GT(r.RecordLength, 0);
        ASSERT_EQ(r.Samples.size(), static_cast<std::size_t>(r.RecordLength));
        // The simulated receiver is attenuated: a swapped pair shows here.
        EXPECT_GT(peak(r, &TSamplePair::Source), 10 * peak(r, &TSamplePair::Receiver));
    }
    EXPECT_EQ(second.records[0].SampleFrequency, 5e5);
    // 1500 samples at 500 kHz last 3 ms, which is three periods of the 1 kHz point.
    EXPECT_EQ(second.records[0].RecordLength, 1500);
}

// Each case provokes one outcome and checks the result, the summary line in the log and the last
// device status together. The status tells failed calls from other failures: a timeout or a set-up
// value out of tolerance leaves it at 0.
TEST_F(DeviceThread, RunResults) {
    // The sweep position counts the point that failed while measuring, not while presampling.
    constexpr const char* presamplingLine =
        "VK7 Error! Sweep: 0/3; Frequency: 1000; SampFrequency: 500000; Samples: 1500";
    constexpr const char* firstPointLine =
        "VK7 Error! Sweep: 1/3; Frequency: 1000; SampFrequency: 500000; Samples: 1500";
    struct Case {
        const char* name;
        InstrumentScript script;
        bool laterRun;  // no re-initialisation pending
        // When false, PlayRun leaves the records pending and the thread has to give up on the
        // hand-over by itself.
        bool uiTakesRecords;
        std::uint8_t result;
        // Empty: no summary line at all. Not a std::string: GCC 12 then warns of an uninitialised
        // std::function in the unwinding path of the table's construction.
        const char* errorLine;
        std::int32_t status;
    };
    // In a later run acquisition 1 is the presampling and 2 and 3 are the repetitions of the first
    // point, so neverReadyFrom = 4 fails at point 2 of 3, at 10 kHz. With untaken records the
    // first run stops at presampling, as it needs that record taken before preparing again; a
    // later run gets as far as the first point.
    const Case cases[] = {
        {"open fails", {.openFails = true}, false, true, kResultNotConnected, "", -3},
        {"set-up call fails",
         {.symmetryFails = true},
         false,
         true,
         kResultDeviceError,
         "VK7 Error! Sweep: 0/3; Frequency: 1000; SampFrequency: 0; Samples: 0",
         -3},
        {"set-up value within 1 %", {.symmetryTaken = 0.504}, false, true, kResultDone, "", 0},
        {"set-up value off by 2 %",
         {.symmetryTaken = 0.51},
         false,
         true,
         kResultDeviceError,
         "VK7 Error! Sweep: 0/3; Frequency: 1000; SampFrequency: 0; Samples: 0",
         0},
        {"never ready", {.neverReadyFrom = 1}, false, true, kResultReadyTimeout, presamplingLine, 0},
        {"never ready at the second point",
         {.neverReadyFrom = 4},
         true,
         true,
         kResultReadyTimeout,
         "VK7 Error! Sweep: 2/3; Frequency: 10000; SampFrequency: 2e+06; Samples: 1000",
         0},
        {"never ready, device removed",
         {.removed = true, .neverReadyFrom = 1},
         false,
         true,
         kResultRemoved,
         presamplingLine,
         0},
        {"read fails", {.readFailsFrom = 2}, true, true, kResultReadError, firstPointLine, -3},
        {"range query fails", {.rangeQueryFailsFrom = 3}, true, true, kResultDeviceError, firstPointLine, -3},
        {"records not taken, first run", {}, false, false, kResultHandOverTimeout, presamplingLine, 0},
        {"records not taken, later run", {}, true, false, kResultHandOverTimeout, firstPointLine, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ready limit is short in all cases, the hand-over limit only where records stay
        // untaken. Elsewhere a slow test machine could otherwise turn the expected result into a
        // hand-over timeout.
        start(c.script, {50ms, c.uiTakesRecords ? 10s : 200ms, 5ms, 10us});
        if (c.laterRun)
            thread_->SetReinitNeeded(false);
        const RunOutcome outcome = run({.takeRecords = c.uiTakesRecords});
        EXPECT_EQ(outcome.result, c.result);
        // Failed runs pass through finishing exactly once as well, the same as successful ones.
        EXPECT_EQ(outcome.count(WM_THREAD_STATE, kStateFinishing), 1);
        const std::string log = logText();
        if (*c.errorLine == '\0') {
            EXPECT_EQ(countOf(log, "VK7 Error!"), 0) << log;
        } else {
            // The prefix and the line end belong to the search, so a line with further text after
            // the sample count does not match.
            EXPECT_EQ(countOf(log, "[Err] " + std::string(c.errorLine) + "\r\n"), 1) << log;
        }
        // No case expects a status of 1, so a call that left the variable untouched would be
        // noticed.
        std::int32_t code = 1;
        std::string name;
        thread_->GetLastStatus(code, name);
        EXPECT_EQ(code, c.status);
        EXPECT_EQ(name, c.status == 0 ? "SUCCESS" : "INVALID_HANDLE");
    }
}

// Counts how often the device had been opened when the first presampling notice arrived. A value
// of 2 would mean that the thread had begun the second preparation while the record was still
// pending.
TEST_F(DeviceThread, TheFirstRunWaitsForThePresamplingRecordBeforePreparingAgain) {
    start();
    std::int32_t opensAtNotice = 0;
    const RunOutcome outcome = run({.onMessage = [&](const BusMessage& m) {
        // The test for 0 keeps the value of the first notice; the second one arrives after the
        // device has been opened again.
        if (m.topic == WM_THREAD_DATA && m.wparam == kPresamplingRecord && opensAtNotice == 0)
            opensAtNotice = instrument_->opens;
    }});
    EXPECT_EQ(outcome.result, kResultDone);
    EXPECT_TRUE(outcome.pendingAtEveryNotice);
    EXPECT_EQ(opensAtNotice, 1);
    EXPECT_EQ(outcome.count(WM_THREAD_DATA, kPresamplingRecord), 2);
}

// Without points there is nothing to presample, so the thread prepares once even though
// re-initialisation is pending, and goes straight to finishing.
TEST_F(DeviceThread, AnEmptySweepMeasuresNothingAndEndsNormally) {
    const ScriptedInstrument& instrument = start();
    config_.SetStages({});
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.result, kResultDone);
    EXPECT_EQ(outcome.trace(), "S1 R S5 S0");
    EXPECT_EQ(instrument.acquisitions, 0);
}

// A stop lets the step in progress complete: the presampling record or the point is still
// announced. A stop together with the last point leaves nothing to cut short, so the result is
// kResultDone.
TEST_F(DeviceThread, StopEndsTheRunAfterTheCurrentStep) {
    // Has to differ from -1, which switches the interface side off, and from the point numbers,
    // which start at 0.
    constexpr std::int32_t kPresamplingNotice = -2;
    struct Case {
        const char* name;
        bool firstRun;                   // re-initialisation pending: presampling twice
        std::int32_t stopAtAcquisition;  // 0: not from the instrument side
        std::int32_t stopWithPoint;      // -1: not from the user-interface side
        std::uint8_t result;
        std::int64_t points;
        std::int64_t presamplings;
    };
    const Case cases[] = {
        {"during presampling", false, 1, -1, kResultStopped, 0, 1},
        {"on the first run's first presampling notice", true, 0, kPresamplingNotice, kResultStopped, 0, 1},
        {"during the first run's second presampling", true, 2, -1, kResultStopped, 0, 2},
        {"between points", false, 0, 0, kResultStopped, 1, 1},
        {"with the last point", false, 0, 2, kResultDone, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Acquisitions are counted from 1, so a stopAtAcquisition of 0 matches none of them.
        start({.onAcquisition = [this, at = c.stopAtAcquisition](std::int32_t n) {
            if (n == at)
                thread_->RequestStop(true);
        }});
        thread_->SetReinitNeeded(c.firstRun);
        std::int32_t pointsSeen = 0;
        const RunOutcome outcome = run({.onMessage = [&](const BusMessage& m) {
            // Requested before the record is taken, so the thread is still at this point.
            if (m.topic != WM_THREAD_DATA)
                return;
            // The counter moves on only for completed points. With stopWithPoint = 0 the first one
            // triggers the stop, and one point in total is reported.
            if ((m.wparam == kPresamplingRecord && c.stopWithPoint == kPresamplingNotice) ||
                (m.wparam == kPointComplete && pointsSeen++ == c.stopWithPoint))
                thread_->RequestStop(true);
        }});
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.count(WM_THREAD_DATA, kPresamplingRecord), c.presamplings);
        EXPECT_EQ(outcome.count(WM_THREAD_DATA, kPointComplete), c.points);
        EXPECT_EQ(outcome.count(WM_THREAD_STATE, kStateMeasuring), c.points > 0 ? 1 : 0);
    }
}

TEST_F(DeviceThread, ARecordLeftUntakenByAnEndedRunHoldsBackTheNextRunsFirstRecord) {
    // The count goes on across runs of the same instrument, so this stops the first run and leaves
    // the next one alone.
    start({.onAcquisition = [this](std::int32_t n) {
        if (n == 1)
            thread_->RequestStop(true);
    }});
    thread_->SetReinitNeeded(false);
    // The first run is stopped while presampling; its presampling record is not taken in time.
    const RunOutcome stopped = run({.takeRecords = false});
    EXPECT_EQ(stopped.result, kResultStopped);
    // The rest of the test rests on this: without a pending record there would be nothing to hold
    // back the next run.
    ASSERT_TRUE(thread_->IsDataPending());

    // The user-interface thread takes that record late, while the next run has begun.
    std::atomic<bool> lateTaken = false;
    std::thread lateRelease;
    bool pendingAtFirstNotice = false;
    bool lateBeforeFirstNotice = false;
    const RunOutcome next = run({.onMessage = [&](const BusMessage& m) {
        // The check for joinable matters, because assigning to a std::thread that is still
        // joinable ends the program.
        if (m.topic == WM_THREAD_STATE && m.wparam == kStatePreparing && !lateRelease.joinable())
            lateRelease = std::thread([&] {
                // Long enough for the next run to reach its first hand-over, and far below the 10
                // s limit at which the thread would give up.
                std::this_thread::sleep_for(300ms);
                // Set before the release, so a notice that had to wait for the release is sure to
                // find it true.
                lateTaken = true;
                thread_->SetDataPending(false);
            });
        if (m.topic == WM_THREAD_DATA && m.wparam == kPresamplingRecord) {
            lateBeforeFirstNotice = lateTaken;
            pendingAtFirstNotice = thread_->IsDataPending();
        }
    }});
    // The helper refers to local variables of this test and must be finished before they go.
    // Destroying it unjoined would end the program.
    if (lateRelease.joinable())
        lateRelease.join();
    EXPECT_EQ(next.result, kResultDone);
    EXPECT_TRUE(lateBeforeFirstNotice);
    EXPECT_TRUE(pendingAtFirstNotice);
    EXPECT_TRUE(next.pendingAtEveryNotice);
    EXPECT_EQ(next.count(WM_THREAD_DATA, kPointComplete), 3);
}

// The request is made during acquisition 1, yet the pause comes after the first completed point.
// From there the run either goes on with the remaining two points or finishes without them.
TEST_F(DeviceThread, PauseIsHonouredOnlyBetweenPoints) {
    struct Case {
        const char* name;
        bool stopWhilePaused;
        std::uint8_t result;
        std::string trace;
    };
    const Case cases[] = {
        {"continue", false, kResultDone, "S1 R S2 D1 S3 D2 D2 D3 S4 S3 D2 D2 D3 D2 D2 D3 S5 S0"},
        {"stop", true, kResultStopped, "S1 R S2 D1 S3 D2 D2 D3 S4 S5 S0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked for while presampling: the first point is still measured.
        start({.onAcquisition = [this](std::int32_t n) {
            if (n == 1)
                thread_->RequestPause(true);
        }});
        thread_->SetReinitNeeded(false);
        bool refusedWhilePaused = false;
        const RunOutcome outcome = run({.onMessage = [&](const BusMessage& m) {
            if (m.topic != WM_THREAD_STATE || m.wparam != kStatePaused)
                return;
            TDateTime date = 0.0;
            // A paused run is still a run: mode, configuration and calibration date are refused
            // just as they must be while the thread is working.
            refusedWhilePaused = !thread_->SetMode(kRunZeroCalibration) && !thread_->SetConfig(config_) &&
                                 !thread_->GetCalibrationDate(date);
            // One of the two requests has to follow, or the thread would stay paused until PlayRun
            // reports a hang.
            if (c.stopWhilePaused)
                thread_->RequestStop(true);
            else
                thread_->RequestContinue(true);
        }});
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.trace(), c.trace);
        EXPECT_TRUE(refusedWhilePaused);
        // Stopped after one point there are 1 + 2 = 3 acquisitions, after all three points 1 + 3 ·
        // 2 = 7.
        EXPECT_EQ(instrument_->acquisitions, c.stopWhilePaused ? 3 : 7);
    }
}

// The number of passes is capped at 12 for presampling and 5 for each repetition. Reaching the cap
// is logged but does not fail the run, and either one of the two switches is enough to start the
// ranging.
TEST_F(DeviceThread, AutoRangingRepeatsAcquisitionsUntilTheRangesSettle) {
    struct Case {
        const char* name;
        bool source, receiver, wander;
        std::int32_t presampling, perRepetition;
    };
    const Case cases[] = {
        {"never settling, source only", true, false, true, 12, 5},
        {"never settling, receiver only", false, true, true, 12, 5},
        {"settling", true, true, false, 2, 1},
        {"off", false, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemData->SamplingPara.AutoRangSrc = c.source;
        SystemData->SamplingPara.AutoRangRcv = c.receiver;
        const ScriptedInstrument& instrument = start({.rangesWander = c.wander});
        thread_->SetReinitNeeded(false);
        const RunOutcome outcome = run();
        EXPECT_EQ(outcome.result, kResultDone);
        // The same trace holds for all cases, because the extra passes are not announced; they
        // show only in the acquisition count.
        EXPECT_EQ(outcome.trace(), "S1 R S2 D1 S3 D2 D2 D3 D2 D2 D3 D2 D2 D3 S5 S0");
        // Ranges that never settle take 12 + 3 · 2 · 5 = 42 acquisitions, settling ones 2 + 6 = 8,
        // and without auto ranging it is 1 + 6 = 7.
        EXPECT_EQ(instrument.acquisitions, c.presampling + 3 * 2 * c.perRepetition);
        const std::string log = logText();
        const bool capped = c.presampling == 12;
        EXPECT_EQ(countOf(log, "PerformAutoRanging() -> max loop reached: 12;"), capped ? 1 : 0);
        // One line for each repetition: three points with two repetitions each reach the cap 6
        // times.
        EXPECT_EQ(countOf(log, "PerformAutoRanging() -> max loop reached: 5;"), capped ? 6 : 0);
        // The record handed over is the last pass's.
        const TScopeData& last = outcome.records.back();
        // Wandering ranges move on with the acquisition count, so the last record must show the
        // offset of the very last acquisition, 42 in the capped cases.
        EXPECT_EQ(last.SourceRange, kScriptedSourceRange + (c.wander ? instrument.acquisitions.load() : 0));
    }
}

// The planned length sizes the buffers, and a longer record claimed by the device must not widen
// the read. If fewer samples arrive, the record shrinks to what was delivered.
TEST_F(DeviceThread, RecordsHoldOnlyTheSamplesReadIntoBuffersOfThePlannedLength) {
    struct Case {
        const char* name;
        std::uint64_t claimFactor;
        std::uint64_t deliverAtMost;
    };
    const Case cases[] = {
        {"as planned", 1, std::numeric_limits<std::uint64_t>::max()},
        {"longer record claimed", 3, std::numeric_limits<std::uint64_t>::max()},
        {"fewer samples delivered", 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedInstrument& instrument =
            start({.recordLengthClaimFactor = c.claimFactor, .deliverAtMost = c.deliverAtMost});
        const RunOutcome outcome = run();
        EXPECT_EQ(outcome.result, kResultDone);
        EXPECT_FALSE(instrument.askedBeyondBuffers);
        ASSERT_FALSE(outcome.records.empty());
        for (const TScopeData& r : outcome.records) {
            // The planned length is a floating-point value and is cut to whole samples. A
            // presampling record planned with 1500 samples keeps 1500, or 100 where delivery is
            // capped at 100.
            const auto planned = static_cast<std::uint64_t>(std::trunc(r.SamplesPerRecord));
            EXPECT_EQ(static_cast<std::uint64_t>(r.RecordLength), std::min(planned, c.deliverAtMost));
            EXPECT_EQ(r.Samples.size(), static_cast<std::size_t>(r.RecordLength));
        }
    }
}

// AvgFixed is clamped: 0 and -5 become 1, 1000 becomes 10 and 3 stays. At 1000 the run hands over
// 1 + 3 · 10 = 31 records.
TEST_F(DeviceThread, RepetitionsStayWithinOneToTen) {
    const std::pair<std::int32_t, std::uint16_t> cases[] = {{0, 1}, {3, 3}, {1000, 10}, {-5, 1}};
    for (const auto& [fixed, expected] : cases) {
        SCOPED_TRACE(fixed);
        SystemData->SamplingPara.AvgFixed = fixed;
        start();
        thread_->SetReinitNeeded(false);
        const RunOutcome outcome = run();
        EXPECT_EQ(outcome.result, kResultDone);
        EXPECT_EQ(outcome.count(WM_THREAD_DATA, kRepetitionRecord), 3 * expected);
        ASSERT_EQ(outcome.records.size(), 1u + 3 * expected);
        for (std::size_t i = 1; i < outcome.records.size(); ++i) {
            EXPECT_EQ(outcome.records[i].Averages, expected);
            // The numbering starts again with each point: with 10 repetitions records[10] is
            // repetition 10 and records[11] repetition 1 of the next point.
            EXPECT_EQ(outcome.records[i].Repetition, (i - 1) % expected + 1);
        }
    }
}

// The edits arrive at the start of measuring, after the run has taken its parameters. Reading them
// again would show as more repetitions, more points or an amplitude of 9.
TEST_F(DeviceThread, ARunKeepsTheParametersItStartedWith) {
    FactCalibrationData = std::make_unique<TFactCalibrationData>();
    FactCalibrationData->Start = 100.0;
    FactCalibrationData->Stop = 1000.0;
    FactCalibrationData->Logarithmic = 0;
    FactCalibrationData->Points = 2;
    FactCalibrationData->Amplitude = 5.0;
    start();
    thread_->SetReinitNeeded(false);
    const RunOutcome outcome = run({.onMessage =
                                        [&](const BusMessage& m) {
                                            // The service window may edit both while a run goes on.
                                            if (m.topic == WM_THREAD_STATE && m.wparam == kStateMeasuring) {
                                                SystemData->SamplingPara.AvgFixed = 7;
                                                FactCalibrationData->Amplitude = 9.0;
                                                FactCalibrationData->Points = 50;
                                            }
                                        }},
                                   kRunFactoryCalibration);
    EXPECT_EQ(outcome.result, kResultDone);
    // Two points instead of the three in config_ show that the sweep comes from
    // FactCalibrationData.
    EXPECT_EQ(outcome.trace(), "S1 R S2 D1 S3 D2 D2 D3 D2 D2 D3 S5 S0");
    for (const BusMessage& m : outcome.messages)
        if (m.topic == WM_THREAD_STATE) {
            EXPECT_EQ(m.lparam, kRunFactoryCalibration);
        }
    ASSERT_EQ(outcome.records.size(), 5u);
    EXPECT_EQ(outcome.records[1].Frequency, 100.0);
    EXPECT_EQ(outcome.records[4].Frequency, 1000.0);
    for (const TScopeData& r : outcome.records)
        EXPECT_EQ(r.Amplitude, 5.0);
}

// Checks a lower bound, since sleeps may last longer than asked. A first run prepares twice, so
// two settling times and two presampling ramps count, plus one hand-over delay for each of the
// three points.
TEST_F(DeviceThread, WaitSecondsCountSettlingRampsAndHandOvers) {
    SystemData->SamplingPara.RampUpAct = true;
    SystemData->SamplingPara.RampMinTime = 20;
    TDeviceThreadTiming timing = kRelaxed;
    timing.DeviceReadySettle = 20ms;
    start({}, timing);
    // A slow interface: the thread waits at least this long for every point to be stored.
    constexpr double kTakeDelay = 0.015;
    const RunOutcome outcome = run({.onMessage = [kTakeDelay](const BusMessage& m) {
        if (m.topic == WM_THREAD_DATA)
            std::this_thread::sleep_for(std::chrono::duration<double>(kTakeDelay));
    }});
    EXPECT_EQ(outcome.result, kResultDone);
    ASSERT_EQ(outcome.count(WM_THREAD_DATA, kPresamplingRecord), 2);
    // The first run presamples twice before it measures, so records 0 and 1 are the two
    // presampling records.
    const double ramps = outcome.records[0].RampTime + outcome.records[1].RampTime;
    // A ramp time of zero would let the bound below hold without the ramps being counted.
    EXPECT_GT(outcome.records[0].RampTime, 0.0);
    const double handOvers = kTakeDelay * static_cast<double>(outcome.count(WM_THREAD_DATA, kPointComplete));
    // Without the ramps this is 2 · 0.020 + 3 · 0.015 = 0.085 s.
    EXPECT_GE(thread_->GetWaitSeconds(), 2 * 0.020 + ramps + handOvers);
}

}  // namespace
