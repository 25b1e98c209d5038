// The FX2 block data path on the generic instrument: the set-up's measure mode, the block fetch,
// the valid pre-samples, stop, forced trigger, connection test, and the verification classes and
// request chains of the FX2 and FX3 oscilloscope layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/samplescaling.h"
#include "hardware/hardwareoscilloscopeverifyfx.h"
#include "usb/fx3.h"
#include "usb/measuringbench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using namespace std::chrono_literals;

namespace {

// First bytes of commands; commandsWithCode picks logged commands by them.
constexpr uint8_t kReadData = 0x03;
constexpr uint8_t kForceTrigger = 0x0A;
constexpr uint8_t kPendingQuery = 0x0B;

// Reads four bytes, lowest first, without a bounds check, so the command must reach at least to at
// + 3. The bytes are joined as int and then cast, so 82 FF FF FF gives 0xFFFFFF82 and not a
// negative number.
uint32_t littleAt(const Bytes& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
}

// Keeps the order of the log, which lets a test index the result by channel. The log goes back to
// the last clearRequestLog, so a test that counts commands clears it first. An empty command would
// throw from at(0).
std::vector<Bytes> commandsWithCode(const MeasuringBench& bench, uint8_t code) {
    std::vector<Bytes> found;
    for (const Bytes& command : bench.commands()) {
        if (command.at(0) == code)
            found.push_back(command);
    }
    return found;
}

// Starts a block measurement of the settings' channels and lets the instrument complete it with
// its trigger at the position; returns once data ready has reached the listeners.
void measureBlock(MeasuringBench& bench, uint64_t recordLength, double preSampleRatio, uint64_t triggerAt) {
    bench.generic->triggerAt(triggerAt);
    // Taken before the start, so that no event of this measurement can fall in front of the point
    // where the wait begins to look.
    const std::size_t before = bench.events.ids().size();
    // A failed ASSERT in this helper returns from the helper alone; the calling test records the
    // failure but runs on.
    ASSERT_TRUE(bench.start(kMeasureModeBlock, recordLength, preSampleRatio));
    ASSERT_TRUE(bench.generic->step());
    // A data-ready of an earlier stream may still be heard after the count was taken: only the
    // data-ready that follows the block's trigger says its record is complete.
    ASSERT_TRUE(bench.events.waitForSequence(before, {kHardwareEventTriggered, kHardwareEventDataReady}));
}

// Runs a stream and then a block on the same scope, so the second half also shows that the mode is
// switched by the new set-up and not kept from the first.
TEST(OscilloscopeFX2, SetUpPacketChoosesTheMeasureMode) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    ASSERT_TRUE(bench.start(kMeasureModeStream, 600));
    EXPECT_EQ(scope.measureMode(), kMeasureModeStream);
    ASSERT_TRUE(bench.generic->step());

    // Drops what the start logged, so the command and lock counts below belong to getData alone.
    bench.device->clearRequestLog();
    std::vector<uint16_t> channel0(600);
    std::vector<uint16_t> channel1(600);
    void* buffers[kTestScopeChannels] = {channel0.data(), channel1.data()};
    EXPECT_EQ(scope.getData(buffers, kTestScopeChannels, 0, 600), 600u);
    // Channel 0 is a ramp that starts at 0, so sample 599 holds 599; channel 1 holds one constant
    // code.
    EXPECT_EQ(channel0[599], 599);
    EXPECT_EQ(channel1[0], 0xB1B1);
    // In stream mode the samples come from a locked stream block, not from read commands to the
    // instrument.
    EXPECT_TRUE(commandsWithCode(bench, kReadData).empty());
    EXPECT_EQ(bench.logged(IOCTL_USBIO_LOCK_STREAM_BLOCK), 1u);
    EXPECT_TRUE(scope.stop());

    measureBlock(bench, 1000, 0.25, 5000);
    EXPECT_EQ(scope.measureMode(), kMeasureModeBlock);
    // 1000 samples at a ratio of 0.25 ask for 250 pre-samples, and a trigger at 5000 leaves room
    // for the full number.
    EXPECT_EQ(scope.getValidPreSampleCount(), 250u);
}

TEST(OscilloscopeFX2, BlockFetchReadsWhatTheRecordHolds) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    // Must be set before the measurement. With the first valid sample at 24 and the trigger at
    // 124, just 100 of the 250 requested pre-samples exist.
    bench.generic->setFirstValidPosition(24);
    measureBlock(bench, 1000, 0.25, 124);
    ASSERT_EQ(scope.getValidPreSampleCount(), 100u);

    // No buffers: nothing is read, and the count is what the record holds.
    bench.device->clearRequestLog();
    void* none[kTestScopeChannels] = {};
    // The record's first valid index is 250 - 100 = 150, which leaves 1000 - 150 = 850 samples to
    // report.
    EXPECT_EQ(scope.fetchData(none, kTestScopeChannels, 150, 850), 850u);
    EXPECT_TRUE(commandsWithCode(bench, kReadData).empty());

    // 150 of the 250 pre-samples were never recorded: a fetch from 0 gets 850 and says so.
    std::vector<uint16_t> channel0(1000, 0xEEEE);
    std::vector<uint16_t> channel1(1000, 0xEEEE);
    void* buffers[kTestScopeChannels] = {channel0.data(), channel1.data()};
    EXPECT_EQ(scope.fetchData(buffers, kTestScopeChannels, 0, 1000), 850u);
    const auto reads = commandsWithCode(bench, kReadData);
    // One read command goes out for each of the two measured channels, in channel order.
    ASSERT_EQ(reads.size(), 2u);
    for (uint8_t channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(reads[channel][1], channel);
        // The read begins at the trigger position less the requested pre-samples, not at the first
        // valid sample: 124 - 250 = -126, sent as 0xFFFFFF82.
        EXPECT_EQ(littleAt(reads[channel], 2), static_cast<uint32_t>(124 - 250));  // wraps below 0
        EXPECT_EQ(littleAt(reads[channel], 6), 850u);
    }
    // The read was shortened to 850 samples, so the entry right behind them must still hold the
    // fill value.
    EXPECT_EQ(channel0[850], 0xEEEE);

    // From the first valid sample on: the ramp's codes at their memory positions.
    EXPECT_EQ(scope.getData(buffers, kTestScopeChannels, 150, 850), 850u);
    for (uint32_t i = 0; i < 850; ++i) {
        // Record index 150 lies at memory position 124 - 250 + 150 = 24, and the ramp's code
        // equals its position.
        ASSERT_EQ(channel0[i], 24 + i) << i;
        ASSERT_EQ(channel1[i], 0xB1B1) << i;
    }
}

// Feeds trigger positions straight into updateValidPreSampleCount, without a measurement. When the
// hold-off is ignored, the count is the smaller of the requested pre-samples and the distance from
// the start latency to the trigger: 34 - 24 = 10 of 100. Otherwise the hold-off limits it, so 50
// allows 50 and 0 allows none.
TEST(OscilloscopeFX2, ValidPreSamples) {
    struct Case {
        std::string name;
        uint64_t position;
        uint64_t preSamples;
        bool ignoreHoldOff;
        uint64_t holdOff;
        uint64_t triggerOffset;
        uint64_t valid;
        uint64_t triggerPosition;
    };
    const std::vector<Case> cases{
        {"all pre-samples behind the latency", 500, 100, true, 0, 0, 100, 500},
        {"a trigger 10 samples after the latency", 34, 100, true, 0, 0, 10, 34},
        {"hold-off of 0 without ignoring it", 500, 100, false, 0, 0, 0, 500},
        {"no pre-samples", 500, 0, true, 0, 0, 0, 500},
        {"a hold-off of 50", 500, 100, false, 50, 0, 50, 500},
        {"the trigger offset moves the trigger", 480, 100, true, 0, 20, 100, 500},
    };
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    // Shared by the whole table; the loop sets the other inputs anew for each case, so no case
    // depends on the one before it.
    scope.startLatency = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.preSampleCount = c.preSamples;
        scope.ignoreHoldOff = c.ignoreHoldOff;
        scope.holdOffCount = c.holdOff;
        scope.triggerOffset = c.triggerOffset;
        scope.updateValidPreSampleCount(c.position);
        EXPECT_EQ(scope.getValidPreSampleCount(), c.valid);
        // The reported position includes the trigger offset: 480 + 20 = 500.
        EXPECT_EQ(scope.getTriggerPosition(), c.triggerPosition);
    }
}

// Covers the two ways in which stop returns without waiting for a trigger: nothing is pending any
// more, or the instrument refuses the stop.
TEST(OscilloscopeFX2, StopWithoutAPendingMeasurementOrRefused) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    measureBlock(bench, 100, 0.0, 1000);
    bench.device->clearRequestLog();
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(scope.stop());
    EXPECT_LT(secondsSince(started), 0.9);
    // One query is enough: the record is complete, so the answer ends the stop at once.
    EXPECT_EQ(commandsWithCode(bench, kPendingQuery).size(), 1u);

    bench.generic->refuseStop(true);
    bench.device->clearRequestLog();
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(scope.stop());
    EXPECT_LT(secondsSince(started), 0.9);
    // A refused stop fails before it gets as far as asking whether a measurement is pending.
    EXPECT_TRUE(commandsWithCode(bench, kPendingQuery).empty());
}

TEST(OscilloscopeFX2, StopReturnsWhenTheTriggerArrives) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    bench.generic->triggerAt(1000);
    ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
    // The stop blocks in another thread until the trigger comes, and the future of std::async
    // waits for that thread in its destructor. Without a limit, a stop that does not return would
    // hang the whole run, even after a failed ASSERT.
    withWatchdog("stop awaiting the trigger", 120s, [&] {
        // The async policy forces a thread of its own. A deferred call would run only inside
        // get(), after the trigger, and nothing would have waited for it.
        auto stopped = std::async(std::launch::async, [&] { return scope.stop(); });
        ASSERT_TRUE(bench.device->waitForLogged(IOCTL_USBIO_FX2_COMMAND, true,
                                                std::chrono::steady_clock::now() + 60s));
        // The pending query has been answered: the stop now waits for the trigger.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Polls for the pending query itself, because the wait above goes by the request code,
        // which the other commands share.
        while (commandsWithCode(bench, kPendingQuery).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Produces the trigger at 1000 that the waiting stop needs.
        ASSERT_TRUE(bench.generic->step());
        const auto triggered = std::chrono::steady_clock::now();
        EXPECT_TRUE(stopped.get());
        // Timed from the trigger, since the time before it includes the polling above.
        EXPECT_LT(secondsSince(triggered), 0.9);
    });
}

// A measurement stopped after its record ended, its events still on their way: its data ready,
// arriving while the next measurement is pending, must not count for that one.
TEST(OscilloscopeFX2, ALateDataReadyOfAStoppedMeasurementIsNotTheNextOnes) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    withWatchdog("a late data ready after a stop", 120s, [&] {
        // Held from before the start, so that the first measurement's trigger and data ready
        // cannot reach the scope until they are released.
        bench.device->holdRequests(IOCTL_USBIO_READ_EVENTS);
        bench.generic->triggerAt(10);
        ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
        ASSERT_TRUE(bench.generic->step());
        // Makes sure that an event read is really being held before the stop, so the stopped
        // measurement's events are still outstanding.
        ASSERT_TRUE(bench.device->waitUntilHeld(IOCTL_USBIO_READ_EVENTS, std::chrono::steady_clock::now() + 60s));
        EXPECT_TRUE(scope.stop());

        // Events are counted from here on, which leaves out whatever was heard before the second
        // measurement.
        const std::size_t before = bench.events.ids().size();
        // No step follows this start yet, so the second measurement is still pending when the
        // first one's events are let go.
        bench.generic->triggerAt(20);
        ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
        // The stop may have sent a pending query too; clearing the log makes the next one a sign
        // that the late data ready is being checked.
        bench.device->clearRequestLog();
        bench.device->releaseHeld(IOCTL_USBIO_READ_EVENTS);
        // The late data ready is either heard or checked against the still pending measurement.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto ids = bench.events.ids();
                return std::count(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end(),
                                  kHardwareEventDataReady) > 0 ||
                       !commandsWithCode(bench, kPendingQuery).empty();
            },
            60s));
        // The stopped measurement's trigger, then the new one's trigger and data ready.
        ASSERT_TRUE(bench.generic->step());
        ASSERT_TRUE(bench.events.waitForSequence(
            before, {kHardwareEventTriggered, kHardwareEventTriggered, kHardwareEventDataReady}));
        const auto ids = bench.events.ids();
        // Two triggers are expected but one data ready: the late trigger is passed on, the late
        // data ready is not.
        EXPECT_EQ(std::count(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end(), kHardwareEventDataReady), 1);
    });
}

// A late data ready that stood in for a complete measurement's leaves that measurement's own on its
// way: arriving while the next measurement is pending, it must not count for that one either.
TEST(OscilloscopeFX2, TheDataReadyALateOneStoodInForIsNotTheNextOnes) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    withWatchdog("the data ready a late one stood in for", 120s, [&] {
        // The instrument's own events stay held; the test hands the object the late ones itself.
        bench.device->holdRequests(IOCTL_USBIO_READ_EVENTS);
        // Counts the data-ready events heard from an index on, so that each phase can be checked
        // apart from the earlier ones.
        const auto dataReadysSince = [&](std::size_t before) {
            const auto ids = bench.events.ids();
            return std::count(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end(),
                              kHardwareEventDataReady);
        };
        bench.generic->triggerAt(10);
        ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
        ASSERT_TRUE(bench.generic->step());
        // Leaves the first measurement's trigger and data ready outstanding, since the event reads
        // are held.
        EXPECT_TRUE(scope.stop());

        // The next measurement completes before the stopped one's events arrive: they stand in for its own.
        bench.generic->triggerAt(20);
        ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
        ASSERT_TRUE(bench.generic->step());
        // The second record is complete but not yet announced, so the count starts just before the
        // late events are handed over.
        const std::size_t complete = bench.events.ids().size();
        scope.onIoEvent(IO_EVENT_TRIGGERED);
        scope.onIoEvent(IO_EVENT_DATA_READY);
        // A record is complete at this point, so the late data ready is accepted for it and heard
        // once.
        EXPECT_EQ(dataReadysSince(complete), 1);

        // Its own come once the measurement after it is pending.
        ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
        const std::size_t pending = bench.events.ids().size();
        scope.onIoEvent(IO_EVENT_TRIGGERED);
        scope.onIoEvent(IO_EVENT_DATA_READY);
        // With the third measurement still pending, the event is dropped; passing it on would
        // announce a record that does not exist yet.
        EXPECT_EQ(dataReadysSince(pending), 0);

        // The counts have been checked by now, so the instrument's own events can no longer
        // disturb them.
        bench.device->releaseHeld(IOCTL_USBIO_READ_EVENTS);
        EXPECT_TRUE(scope.stop());
    });
}

TEST(OscilloscopeFX2, ForcedTriggerEndsAMeasurementThatWouldNotTrigger) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    bench.generic->triggerNever();
    ASSERT_TRUE(bench.start(kMeasureModeBlock, 100, 0.5));
    // Proves that the record does not end by itself, so the later success is owed to the forced
    // trigger.
    EXPECT_FALSE(bench.generic->step());

    bench.device->clearRequestLog();
    EXPECT_TRUE(scope.forceTrigger());
    // Compares the whole log, so forcing a trigger must send this single one-byte command and no
    // other.
    EXPECT_EQ(bench.commands(), std::vector<Bytes>{Bytes{kForceTrigger}});
    ASSERT_TRUE(bench.generic->step());
    ASSERT_TRUE(bench.events.waitFor(2));
    // The full list since the bench was built, so the failed step must not have raised an event
    // either.
    EXPECT_EQ(bench.events.ids(), (std::vector<uint32_t>{kHardwareEventTriggered, kHardwareEventDataReady}));
    // 100 samples at a ratio of 0.5 ask for 50 pre-samples, and the forced trigger leaves them
    // valid.
    EXPECT_EQ(scope.getValidPreSampleCount(), 50u);
}

// Channel 0 holds 0xC000, 1.0 V on the 2 V range; channel 1 holds 0x8000, 0 V.
class ConnectionTest : public testing::Test {
  protected:
    // The sources must be in place before the measurement, because the tests evaluate the record
    // made here. Codes count from 0x8000 as 0 V: 0xC000 lies 0x4000 above it, half of the upper
    // half, so 0.5 * 2 V = 1.0 V.
    void SetUp() override {
        bench.generic->setSource(0, std::make_shared<Emulator::ConstantSource>(0xC000));
        bench.generic->setSource(1, std::make_shared<Emulator::ConstantSource>(0x8000));
        measureBlock(bench, 100, 0.0, 500);
    }
    // The states are changed in place, so they are copied into a buffer first and the outcome is
    // returned as a vector that can be compared. The expected voltages go in as a bare pointer, so
    // the caller must supply an entry for each channel.
    std::vector<MlTriState_t> evaluate(uint32_t mode, std::vector<float> expected,
                                       std::vector<MlTriState_t> before, bool mark) {
        Common::Buffer<MlTriState_t> result(static_cast<uint32_t>(before.size()));
        for (uint32_t i = 0; i < before.size(); ++i)
            result[i] = before[i];
        bench.scope->evaluateConnectionTest(mode, expected.data(), 0.1, result, mark);
        return std::vector<MlTriState_t>(result.data(), result.data() + result.count());
    }

    MeasuringBench bench;
};

TEST_F(ConnectionTest, ComparesTheMeanInVolts) {
    struct Case {
        std::string name;
        uint32_t mode;
        std::vector<float> expected;
        std::vector<MlTriState_t> before;
        bool mark;
        std::vector<MlTriState_t> after;
    };
    // Mode 1 sets 1 where the mean meets the expected voltage and 2 where it does not. Mode 2
    // compares with 0 V: channel 0 at 1.0 V becomes 2, while channel 1 at 0 V keeps a 1 or 2 and
    // turns other values into 0. Entries 2 and 3 have no measured channel; they become 0 with mark
    // set and stay as they were without it.
    const std::vector<Case> cases{
        {"expected 1.0", 1, {1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 7, 7}, true, {1, 1, 0, 0}},
        {"expected 0.5", 1, {0.5f, 0.3f, 0.0f, 0.0f}, {0, 0, 7, 7}, false, {2, 2, 7, 7}},
        {"against 0 V keeps a 2", 2, {}, {0, 2, 7, 1}, false, {2, 2, 7, 1}},
        {"against 0 V keeps a 1", 2, {}, {1, 1, 2, 2}, true, {2, 1, 0, 0}},
        {"against 0 V clears the rest", 2, {}, {2, 7, 2, 2}, false, {2, 0, 2, 2}},
        {"another mode changes nothing measured", 3, {}, {5, 5, 5, 5}, true, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> expected = c.expected;
        // The mode 2 and 3 cases list no voltages; filling up to four keeps the pointer passed on
        // valid for each channel.
        expected.resize(4, 0.0f);
        EXPECT_EQ(evaluate(c.mode, expected, c.before, c.mark), c.after);
    }
}

TEST_F(ConnectionTest, RefusesUnknownSamplesAndRanges) {
    bench.scope->setRawType(Common::kRawTypeInt16);
    // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
    try {
        evaluate(1, {1, 0, 0, 0}, {0, 0, 0, 0}, true);
        ADD_FAILURE() << "signed samples were evaluated";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown vt!");
    }
    // Back to a known sample type, as otherwise the type error would come first and hide the range
    // error.
    bench.scope->setRawType(Common::kRawTypeUInt16);
    // One past the last valid index, the smallest value that the range lookup has to refuse.
    bench.scope->rangeIndexes[0] = static_cast<uint32_t>(kTestScopeRanges.size());
    EXPECT_THROW(evaluate(1, {1, 0, 0, 0}, {0, 0, 0, 0}, true), std::out_of_range);
}

TEST(OscilloscopeVerifyFX, Fx2TriggerTimeOutInStepsOf10ms) {
    MeasuringBench bench;
    const AbstractHardwareOscilloscopeVerify& verify = *bench.scope->getOscilloscopeVerify();
    struct Case {
        double timeOut;
        uint32_t measureMode;
        double verified;
    };
    // Time-outs are rounded to 0.01 s: 12.3456 is 1234.56 steps, so 1235 steps or 12.35. The limit
    // is 65535 steps, 655.35 s, and 0.004 rounds down to 0. Exactly -1 passes unchanged, other
    // negative values become 0, and stream mode gives 0.
    for (const Case& c : std::vector<Case>{{12.3456, kMeasureModeBlock, 12.35},
                                           {1000.0, kMeasureModeBlock, 655.35},
                                           {1234.567, kMeasureModeBlock, 655.35},
                                           {0.004, kMeasureModeBlock, 0.0},
                                           {-1.0, kMeasureModeBlock, -1.0},
                                           {-5.0, kMeasureModeBlock, 0.0},
                                           {12.3456, kMeasureModeStream, 0.0}}) {
        EXPECT_DOUBLE_EQ(verify.verifyTriggerTimeOut(c.timeOut, c.measureMode, 1e6), c.verified) << c.timeOut;
    }
    // NaN has to be caught before the conversion, since turning it into an integer is undefined in
    // C++. Values above the limit of 10 steps end at 10.
    EXPECT_EQ(quantizeToSteps(std::nan(""), 10, 1.0), 0u);
    EXPECT_EQ(quantizeToSteps(3.5, 10, 1.0), 4u);
    EXPECT_EQ(quantizeToSteps(99.0, 10, 1.0), 10u);
}

// Asks both layers through the AbstractHardware interface, so each answer shows which class of the
// chain took the request.
TEST(OscilloscopeVerifyFX, RequestChainsOfTheFx2AndFx3Oscilloscopes) {
    uint32_t value = 0;
    // Passed by pointer together with the value, so it is set again before each request.
    uint32_t length = 4;
    {
        MeasuringBench bench;
        AbstractHardware& scope = *bench.scope;
        EXPECT_EQ(scope.hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &value, &length), IO_OK);
        EXPECT_EQ(value, 0x1002u);
        length = 4;
        EXPECT_EQ(scope.hardwareIo(HW_IO_VERIFY_VERSION, nullptr, 0, &value, &length), IO_OK);
        EXPECT_EQ(value, 5u);
        // The product ID is two bytes long; clearing the value keeps the upper half of the earlier
        // answer out of the comparison.
        value = 0;
        length = 2;
        EXPECT_EQ(scope.hardwareIo(HW_IO_USB_PRODUCT_ID, nullptr, 0, &value, &length), IO_OK);
        EXPECT_EQ(value, kVk7UsbId);
    }
    Fx3Bench bench(Emulator::fx3EepromImage(instrumentEeprom()));
    InstrumentItem item(*bench.bus, *bench.device, createUSBIOSimpleDriverFX3, createMeasuringDeviceFX3);
    AbstractHardware& scope = *item.oscilloscope;
    length = 4;
    EXPECT_EQ(scope.hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 0x1008u);
    length = 4;
    EXPECT_EQ(scope.hardwareIo(HW_IO_VERIFY_VERSION, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 5u);
    // The cast to a reference throws std::bad_cast if the FX3 item does not hold an oscilloscope.
    EXPECT_EQ(dynamic_cast<AbstractHardwareOscilloscope&>(scope).getOscilloscopeInfo().streamDataRateMax,
              4e8);
    // Takes a fresh copy of the controller log on each call and counts the requests whose fourth
    // input byte is the reset code; the size check skips shorter inputs.
    auto resets = [&] {
        const auto log = bench.controllerLog();
        return std::count_if(log.begin(), log.end(), [](const auto& r) {
            return r.input.size() >= 4 && r.input[3] == FX3_REQ_RESET;
        });
    };
    // Checked before the request, so the 1 below can only come from it and not from setting up the
    // bench.
    EXPECT_EQ(resets(), 0);
    EXPECT_EQ(scope.hardwareIo(HW_IO_RESET_DEVICE, nullptr, 0, nullptr, nullptr), IO_OK);
    EXPECT_EQ(resets(), 1);
}

}  // namespace
