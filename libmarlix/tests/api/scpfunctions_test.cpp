// The oscilloscope functions through the C interface: what each call returns and reports.
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "base/exceptions.h"
#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "scopefunctions.h"

using namespace api_test;

namespace {

constexpr double kScpNaN = std::numeric_limits<double>::quiet_NaN();
// Measure modes are single bits. Streaming is 1 and block is 2, so a request of 3 names two modes
// at once and 4 names a bit that this oscilloscope does not have.
constexpr uint32_t kScpStream = 1;
constexpr uint32_t kScpBlock = 2;
// Comes back unrounded in MeasuringScope, whose completeEveryStart installs a verify that takes
// lengths as asked. Under the plain ScopeTest the same request becomes 4992.
constexpr uint64_t kRecord = 5000;

// The status tells what happened to the request. MARLIX_STATUS_INVALID_VALUE leaves the setting
// alone, and the call returns the value still in force: a ratio of 1.5 after 0.25 gives 0.25.
// MARLIX_STATUS_VALUE_MODIFIED means a neighbouring value was taken, as with 12.345678 becoming
// 12.35, and MARLIX_STATUS_VALUE_CLIPPED that a limit was, as with a length of 200000 becoming
// 100000. The trigger delay is the exception: 10 is cut to 1 and reported as modified.
TEST_F(ScopeTest, SettingsReportWhatBecameOfTheRequest) {
    // The order of the rows matters, because a refused row expects what the last accepted one
    // left. The verify calls set nothing and answer 0 when refused, not the current setting.
    // Streaming comes last, since the pre-sample ratio and the trigger time-out then answer 0 with
    // MARLIX_STATUS_NOT_SUPPORTED.
    runRows(scope_, {
        {"block mode", [](uint32_t h) { return ScpSetMeasureMode(h, kScpBlock); }, kScpBlock, MARLIX_STATUS_SUCCESS},
        {"two mode bits", [](uint32_t h) { return ScpSetMeasureMode(h, 3); }, kScpBlock, MARLIX_STATUS_INVALID_VALUE},
        {"mode index 2", [](uint32_t h) { return ScpSetMeasureMode(h, 4); }, kScpBlock, MARLIX_STATUS_INVALID_VALUE},
        {"length on a step", [](uint32_t h) { return ScpSetRecordLength(h, 4992); }, 4992, MARLIX_STATUS_SUCCESS},
        {"length 0", [](uint32_t h) { return ScpSetRecordLength(h, 0); }, 4992, MARLIX_STATUS_INVALID_VALUE},
        {"length rounded", [](uint32_t h) { return ScpSetRecordLength(h, 5000); }, 4992,
         MARLIX_STATUS_VALUE_MODIFIED},
        {"length above the maximum", [](uint32_t h) { return ScpSetRecordLength(h, 200000); }, 100000,
         MARLIX_STATUS_VALUE_CLIPPED},
        {"verify length 0", [](uint32_t h) { return ScpVerifyRecordLength(h, 0); }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"ratio", [](uint32_t h) { return ScpSetPreSampleRatio(h, 0.25); }, 0.25, MARLIX_STATUS_SUCCESS},
        {"ratio 1.5", [](uint32_t h) { return ScpSetPreSampleRatio(h, 1.5); }, 0.25, MARLIX_STATUS_INVALID_VALUE},
        {"ratio NaN", [](uint32_t h) { return ScpSetPreSampleRatio(h, kScpNaN); }, 0.25, MARLIX_STATUS_INVALID_VALUE},
        {"frequency", [](uint32_t h) { return ScpSetSampleFrequency(h, 1e6); }, 1e6, MARLIX_STATUS_SUCCESS},
        {"frequency NaN", [](uint32_t h) { return ScpSetSampleFrequency(h, kScpNaN); }, 1e6,
         MARLIX_STATUS_INVALID_VALUE},
        {"frequency 0", [](uint32_t h) { return ScpSetSampleFrequency(h, 0); }, 1e6, MARLIX_STATUS_INVALID_VALUE},
        {"verify frequency 0", [](uint32_t h) { return ScpVerifySampleFrequency(h, 0); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"time-out", [](uint32_t h) { return ScpSetTriggerTimeOut(h, 0.5); }, 0.5, MARLIX_STATUS_SUCCESS},
        {"time-out -2", [](uint32_t h) { return ScpSetTriggerTimeOut(h, -2); }, 0.5, MARLIX_STATUS_INVALID_VALUE},
        {"time-out -1", [](uint32_t h) { return ScpSetTriggerTimeOut(h, -1); }, -1, MARLIX_STATUS_SUCCESS},
        {"time-out timed in software", [](uint32_t h) { return ScpSetTriggerTimeOut(h, 12.345678); }, 12.35,
         MARLIX_STATUS_VALUE_MODIFIED},
        {"time-out NaN", [](uint32_t h) { return ScpSetTriggerTimeOut(h, kScpNaN); }, 12.35,
         MARLIX_STATUS_INVALID_VALUE},
        {"delay NaN", [](uint32_t h) { return ScpSetTriggerDelay(h, kScpNaN); }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"delay negative", [](uint32_t h) { return ScpSetTriggerDelay(h, -1); }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"delay above the maximum", [](uint32_t h) { return ScpSetTriggerDelay(h, 10); }, 1,
         MARLIX_STATUS_VALUE_MODIFIED},
        {"hold-off above the maximum", [](uint32_t h) { return ScpSetTriggerHoldOffCount(h, 5000); }, 1000,
         MARLIX_STATUS_VALUE_CLIPPED},
        {"unlisted resolution", [](uint32_t h) { return ScpIsResolutionEnhancedEx(h, 10); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"enhanced resolution", [](uint32_t h) { return ScpIsResolutionEnhancedEx(h, 16); }, 1,
         MARLIX_STATUS_SUCCESS},
        {"resolution not listed keeps the resolution", [](uint32_t h) {
             // The resolution in force is read first, because no earlier row has set it; the row
             // then yields 1 if the refused request gave that same resolution back.
             const uint8_t before = ScpGetResolution(h);
             // Has to be the last library call in the row, since runRows takes the status right
             // after it.
             return ScpSetResolution(h, 10) == before ? 1.0 : 0.0;
         }, 1, MARLIX_STATUS_INVALID_VALUE},
        {"clock source 0", [](uint32_t h) { return ScpSetClockSource(h, 1); }, 1, MARLIX_STATUS_SUCCESS},
        {"clock source bit 2", [](uint32_t h) { return ScpSetClockSource(h, 4); }, 1, MARLIX_STATUS_INVALID_VALUE},
        {"clock frequency", [](uint32_t h) { return ScpSetClockSourceFrequency(h, 20e6); }, 20e6,
         MARLIX_STATUS_SUCCESS},
        {"clock frequency NaN", [](uint32_t h) { return ScpSetClockSourceFrequency(h, kScpNaN); }, 20e6,
         MARLIX_STATUS_INVALID_VALUE},
        {"clock frequency above the list", [](uint32_t h) { return ScpSetClockSourceFrequency(h, 1e9); }, 40e6,
         MARLIX_STATUS_VALUE_CLIPPED},
        {"segments", [](uint32_t h) { return ScpGetSegmentCount(h); }, 1, MARLIX_STATUS_SUCCESS},
        {"streaming", [](uint32_t h) { return ScpSetMeasureMode(h, kScpStream); }, kScpStream, MARLIX_STATUS_SUCCESS},
        {"ratio while streaming", [](uint32_t h) { return ScpSetPreSampleRatio(h, 0.5); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"time-out while streaming", [](uint32_t h) { return ScpGetTriggerTimeOut(h); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
    });
}

// Arrays whose count promises more than a null pointer holds are refused before anything is read.
TEST_F(ScopeTest, NullArraysWithACountAreRefused) {
    ASSERT_EQ(ScpSetMeasureMode(scope_, kScpBlock), kScpBlock);
    // Input and output of the row "frequencies without channels": it must still be 1e6 after the
    // refused call, which shows that nothing was written to it.
    double frequency = 1e6;
    // Each refused row passes a null pointer with a count above 0. The last row makes the record
    // length call again with real channel flags and succeeds, so it is the null array that causes
    // the refusal, not the other arguments.
    runRows(scope_, {
        {"get data", [](uint32_t h) { return ScpGetData(h, nullptr, 2, 0, 10); }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"get raw data", [](uint32_t h) { return ScpGetDataRaw(h, nullptr, 2, 0, 10); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"async fetch", [](uint32_t h) { return ScpStartGetDataAsync(h, nullptr, 2, 0, 10); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"async raw fetch", [](uint32_t h) { return ScpStartGetDataAsyncRaw(h, nullptr, 2, 0, 10); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"record length for channels", [](uint32_t h) { return ScpVerifyRecordLengthEx(h, 1000, kScpBlock, 8, nullptr, 2); },
         0, MARLIX_STATUS_INVALID_VALUE},
        {"frequency for channels", [](uint32_t h) { return ScpVerifySampleFrequencyEx(h, 1e6, kScpBlock, 8, nullptr, 2); },
         0, MARLIX_STATUS_INVALID_VALUE},
        {"segments for channels", [](uint32_t h) { return ScpVerifySegmentCountEx2(h, 2, kScpBlock, 1000, nullptr, 2); },
         0, MARLIX_STATUS_INVALID_VALUE},
        {"frequencies", [](uint32_t h) {
             // The channel flags are valid, which leaves the null frequency array with its count
             // of 3 as the reason for the refusal. The row returns a fixed 0, so only the status
             // is tested.
             const uint8_t enables[2] = {1, 1};
             ScpVerifySampleFrequenciesEx(h, nullptr, 3, kScpBlock, 1, 8, enables, 2);
             return 0.0;
         }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"frequencies without channels", [&](uint32_t h) {
             // The reverse case: the frequency array is real and the channel flags are null.
             ScpVerifySampleFrequenciesEx(h, &frequency, 1, kScpBlock, 1, 8, nullptr, 2);
             return frequency;
         }, 1e6, MARLIX_STATUS_INVALID_VALUE},
        {"channel flags given", [](uint32_t h) {
             // With a real array the request is worked out as usual: 1000 samples are rounded down
             // to 992 and reported as modified.
             const uint8_t enables[2] = {1, 0};
             return ScpVerifyRecordLengthEx(h, 1000, kScpBlock, 8, enables, 2);
         }, 992, MARLIX_STATUS_VALUE_MODIFIED},
    });
}

class SingleSegmentScope : public ScopeTest {
    // Runs before the open, so the oscilloscope is opened with the limit already in its capability
    // record.
    void prepare(Marlix::Fakes::FakeOscilloscope& fake) override { fake.info().segmentCountMax = 1; }
};

TEST_F(SingleSegmentScope, SegmentCountComesBackUnsupported) {
    ASSERT_EQ(ScpSetMeasureMode(scope_, kScpBlock), kScpBlock);
    // Reading and setting still answer the one segment there is, while verifying answers 0. On the
    // plain ScopeTest instrument the same count of 1 comes with MARLIX_STATUS_SUCCESS, so the
    // maximum of 1 is what makes the difference here.
    runRows(scope_, {
        {"count", [](uint32_t h) { return ScpGetSegmentCount(h); }, 1, MARLIX_STATUS_NOT_SUPPORTED},
        {"set", [](uint32_t h) { return ScpSetSegmentCount(h, 4); }, 1, MARLIX_STATUS_NOT_SUPPORTED},
        {"verify", [](uint32_t h) { return ScpVerifySegmentCount(h, 4); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
    });
}

// The fake source's instruments all measure in blocks: this one is put into the handle table here.
TEST_F(InstrumentTest, ForceTriggerWithoutBlockModeIsNotSupported) {
    const Marlix::ObjectRef<Marlix::Fakes::FakeOscilloscope> hardware(new Marlix::Fakes::FakeOscilloscope(2));
    Marlix::Fakes::ScopeCapabilities streamOnly;
    // Only the streaming bit is set, so block mode is missing from the capabilities.
    streamOnly.measureModes = 1;
    Marlix::Fakes::describeScope(*hardware, streamOnly);
    // The verify works on the hardware's own info, which describeScope has filled by now. Both
    // steps come before the Oscilloscope is built on this hardware.
    hardware->useVerify(new Marlix::Fakes::TimingVerify(&hardware->info()));
    const Marlix::ObjectRef<Marlix::Oscilloscope> scope(
        new Marlix::Oscilloscope(Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope>(hardware), false));
    // Gives the hand-made object a number in the same table the C functions look handles up in, so
    // the calls below reach it like an opened one.
    const uint32_t handle = kept(Marlix::HandleTable::instance().acquire(scope.get()));
    ASSERT_NE(handle, 0u);
    // The second row confirms that the oscilloscope is streaming. Forcing a trigger is then not
    // supported at all, unlike in EachFetchTakesOneMeasurement, where the call is merely
    // unsuccessful because the measurement is already complete.
    runRows(handle, {
        {"force trigger", [](uint32_t h) { return ScpForceTrigger(h); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"streaming", [](uint32_t h) { return ScpGetMeasureMode(h); }, kScpStream, MARLIX_STATUS_SUCCESS},
    });
}

// An oscilloscope in block mode whose measurements of 5000 samples complete as soon as they start,
// so the tests can fetch without waiting. Tests that need another course of events change the
// script afterwards.
class MeasuringScope : public ScopeTest {
  protected:
    void prepare(Marlix::Fakes::FakeOscilloscope& fake) override {
        // Must come first: the script is then read back with its samples and events in place, and
        // only the connection test results are added.
        completeEveryStart(fake, kRecord);
        Marlix::Fakes::FakeOscilloscopeScript script = fake.script();
        script.connectionTest = {1, 2};
        fake.setScript(script);
    }
    void SetUp() override {
        ScopeTest::SetUp();
        // A failed assertion in SetUp keeps the test body from running, so the tests can rely on
        // block mode and the full record length.
        ASSERT_EQ(ScpSetMeasureMode(scope_, kScpBlock), kScpBlock);
        ASSERT_EQ(ScpSetRecordLength(scope_, kRecord), kRecord);
    }
    // Reads the script, changes it and writes it back, so whatever the test does not touch keeps
    // its earlier setting, including changes made by previous calls.
    void script(const std::function<void(Marlix::Fakes::FakeOscilloscopeScript&)>& change) {
        Marlix::Fakes::FakeOscilloscopeScript script = fake().script();
        change(script);
        fake().setScript(script);
    }

    // Filled with -100, a marker the fake's samples are not expected to produce, so an element
    // that differs from it was written by a fetch.
    std::vector<float> first_ = std::vector<float>(kRecord, -100.0f);
    std::vector<float> second_ = std::vector<float>(kRecord, -100.0f);
};

TEST_F(MeasuringScope, EachFetchTakesOneMeasurement) {
    // A successful fetch uses the measurement up: the first returns 5000 samples, the second 0
    // with MARLIX_STATUS_UNSUCCESSFUL. A fetch refused for its null array does not use it up,
    // which is why that row stands between the measurement and the first good fetch.
    runRows(scope_, {
        {"before any measurement", [&](uint32_t h) { return ScpGetData2Ch(h, first_.data(), second_.data(), 0, kRecord); },
         0, MARLIX_STATUS_UNSUCCESSFUL},
        {"start", [](uint32_t h) { return ScpStart(h); }, 1, MARLIX_STATUS_SUCCESS},
        {"ready", [](uint32_t h) { return ScpIsDataReady(h); }, 1, MARLIX_STATUS_SUCCESS},
        {"refused array keeps the measurement", [](uint32_t h) { return ScpGetData(h, nullptr, 2, 0, kRecord); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"fetch", [&](uint32_t h) { return ScpGetData2Ch(h, first_.data(), second_.data(), 0, kRecord); }, kRecord,
         MARLIX_STATUS_SUCCESS},
        {"fetch again", [&](uint32_t h) { return ScpGetData2Ch(h, first_.data(), second_.data(), 0, kRecord); }, 0,
         MARLIX_STATUS_UNSUCCESSFUL},
        {"triggered already", [](uint32_t h) { return ScpForceTrigger(h); }, 0, MARLIX_STATUS_UNSUCCESSFUL},
        {"start again", [](uint32_t h) { return ScpStart(h); }, 1, MARLIX_STATUS_SUCCESS},
        {"past the end", [&](uint32_t h) {
             // Asks for 2000 samples from index 4000 of a record of 5000, so 5000 - 4000 = 1000
             // are delivered and the status reports the clipping.
             float* buffers[2] = {first_.data(), second_.data()};
             return ScpGetData(h, buffers, 2, 4000, 2000);
         }, 1000, MARLIX_STATUS_VALUE_CLIPPED},
    });
    // Looks at the first sample of one channel and the last of the other, so a fetch that left out
    // a channel or the end of the record would show.
    EXPECT_NE(first_[0], -100.0f);
    EXPECT_NE(second_[kRecord - 1], -100.0f);
}

TEST_F(MeasuringScope, StartRefusalsHaveTheirOwnStatus) {
    // Without the data ready event a started measurement stays running, which the second row needs
    // in order to be refused.
    script([](auto& s) { s.eventsAfterStart.clear(); });
    runRows(scope_, {
        {"start", [](uint32_t h) { return ScpStart(h); }, 1, MARLIX_STATUS_SUCCESS},
        {"while running", [](uint32_t h) { return ScpStart(h); }, 0, MARLIX_STATUS_MEASUREMENT_RUNNING},
        {"stop", [](uint32_t h) { return ScpStop(h); }, 1, MARLIX_STATUS_SUCCESS},
    });
    // The fake now throws from its start. The C call must turn the exception into a status of its
    // own and return 0. The stop above matters here: a measurement still running would be refused
    // for that reason instead.
    script([](auto& s) {
        s.startException = std::make_exception_ptr(
            Marlix::ECombiSyncMeasurementFailed(Marlix::ECombiSyncMeasurementFailed::Reason::Timeout));
    });
    runRows(scope_, {{"synchronisation failed", [](uint32_t h) { return ScpStart(h); }, 0,
                      MARLIX_STATUS_SYNCHRONIZATION_FAILED}});
    script([](auto& s) {
        // The exception is taken out again, so that the false result is the only thing wrong with
        // this start.
        s.startException = nullptr;
        s.startResult = false;
    });
    runRows(scope_, {{"hardware refuses", [](uint32_t h) { return ScpStart(h); }, 0, MARLIX_STATUS_UNSUCCESSFUL}});
    // The hardware accepts starts again, so the refusal in the next table can only come from the
    // disabled channels.
    script([](auto& s) { s.startResult = true; });
    // Having no enabled channel gives the same status as a refusal by the hardware. The last row
    // checks that the refused start did not leave the oscilloscope marked as running.
    runRows(scope_, {
        {"first channel off", [](uint32_t h) { return ScpChSetEnabled(h, 0, 0); }, 0, MARLIX_STATUS_SUCCESS},
        {"second channel off", [](uint32_t h) { return ScpChSetEnabled(h, 1, 0); }, 0, MARLIX_STATUS_SUCCESS},
        {"no channel", [](uint32_t h) { return ScpStart(h); }, 0, MARLIX_STATUS_UNSUCCESSFUL},
        {"still idle", [](uint32_t h) { return ScpIsRunning(h); }, 0, MARLIX_STATUS_SUCCESS},
    });
}

TEST_F(MeasuringScope, ConnectionTestResultsAreHandedOutOnce) {
    // One element more than the two scripted results, all preset to 9, so a write past the
    // delivered count would show in the third.
    uint8_t results[3] = {9, 9, 9};
    // The refused null array leaves the results in place for the next row, which gets both; after
    // that they are used up and the call answers 0.
    runRows(scope_, {
        {"start", [](uint32_t h) { return ScpStartConnectionTest(h); }, 1, MARLIX_STATUS_SUCCESS},
        {"no array", [](uint32_t h) { return ScpGetConnectionTestData(h, nullptr, 3); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"results", [&](uint32_t h) { return ScpGetConnectionTestData(h, results, 3); }, 2, MARLIX_STATUS_SUCCESS},
        {"again", [&](uint32_t h) { return ScpGetConnectionTestData(h, results, 3); }, 0,
         MARLIX_STATUS_UNSUCCESSFUL},
    });
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 2);
    // The call returned 2 although there was room for 3, and it left the spare element alone.
    EXPECT_EQ(results[2], 9);
}

}  // namespace
