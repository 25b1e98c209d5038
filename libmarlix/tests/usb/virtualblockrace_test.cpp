// The block mode emulated over the stream of the stream-only test oscilloscope: its device requests,
// and against the event thread that delivers the stream's blocks: caller controls, an unplug and
// the last reference.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "emulator/samplesource.h"
#include "hardware/hardwareoscilloscopevirtualblockmode.h"
#include "stressrounds.h"
#include "usb/measuringbench.h"
#include "usbhardware/hardwareusb.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using namespace std::chrono_literals;

namespace {

// A square wave of -10000 and 10000 with a rising edge every 1000 samples.
std::shared_ptr<Emulator::CodeListSource> squareWave() {
    // One period is 1000 samples: words 0 to 499 hold -10000 in two's complement (55536 as a
    // uint16_t), words 500 to 999 hold 10000. As the list repeats, the signal rises at samples
    // 500, 1500, 2500 and so on.
    std::vector<uint16_t> words(1000, static_cast<uint16_t>(-10000));
    std::fill(words.begin() + 500, words.end(), static_cast<uint16_t>(10000));
    return std::make_shared<Emulator::CodeListSource>(std::move(words),
                                                      Emulator::CodeListSource::AtEnd::repeat);
}

// Counts data ready events on whichever thread raises them, so that a test can wait for the next
// one. The registration carries its address, so it must outlive the listener's removal.
struct DataReadyCount {
    static void hear(void* self, AbstractHardware*, uint32_t eventId, uint32_t) {
        auto* count = static_cast<DataReadyCount*>(self);
        if (eventId != kHardwareEventDataReady)
            return;
        std::lock_guard lock(count->mutex);
        ++count->value;
        count->changed.notify_all();
    }
    bool waitBeyond(int seen, std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        // The predicate compares with the count the caller saw earlier, so an event that came
        // before this call ends the wait at once.
        return changed.wait_for(lock, limit, [&] { return value > seen; });
    }
    int current() {
        std::lock_guard lock(mutex);
        return value;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int value = 0;
};

struct Destroyed {
    static void mark(void* self, AbstractRefCountObject*) {
        auto* d = static_cast<Destroyed*>(self);
        // The object lives on the test's stack. Notifying under the lock keeps the waiter from
        // returning, and the condition variable from being destroyed, while notify_all still runs.
        std::lock_guard lock(d->mutex);
        d->done = true;
        d->changed.notify_all();
    }
    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return done; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

struct VirtualBlockUsbBench {
    // Unpaced, the instrument delivers no block unless the test steps it.
    explicit VirtualBlockUsbBench(bool paced = true) {
        bench.generic->setSource(0, squareWave());
        wrapper = ObjectRef<HardwareOscilloscopeVirtualBlockMode>(
            new HardwareOscilloscopeVirtualBlockMode(ObjectRef<AbstractHardwareOscilloscope>(bench.scope)));
        wrapper->addListener({&DataReadyCount::hear, &dataReady});
        OscilloscopeSettings& block = bench.settings.settings;
        block.measureMode = kMeasureModeBlock;
        // 2000 samples at 10 kHz span 0.2 s, two periods of the square wave. The ratio of 0.5 puts
        // 1000 of them before the trigger.
        block.sampleFrequency = 10e3;
        block.recordLength = 2000;
        block.preSampleRatio = 0.5;
        // No time-out may trigger in place of an edge: the unplug test relies on a record that
        // stays incomplete.
        block.triggerTimeOut = -1;
        OscilloscopeChannelSettings& channel = bench.settings.channels[0];
        channel.triggerEnabled = true;
        channel.triggerKind = 0;
        // Level and hysteresis are fractions of the raw range: 0.5 is its middle, and the signal
        // must first fall 0.05 of the range below that to arm the rising edge.
        channel.triggerLevels[0] = 0.5;
        channel.triggerHystereses[0] = 0.05;
        if (paced)
            bench.pace(0.01);
    }
    ~VirtualBlockUsbBench() {
        // The last-reference test has already cleared the wrapper. Otherwise the listener goes
        // first, since another holder could keep the wrapper alive after dataReady is destroyed.
        if (wrapper)
            wrapper->removeListener({&DataReadyCount::hear, &dataReady});
    }
    bool start() { return wrapper->start(&bench.settings.settings, false); }

    // Members are destroyed in reverse order: the wrapper lets go before the counter it reports to
    // and the bench whose oscilloscope it wraps.
    MeasuringBench bench{512, createStreamMeasuringDeviceFX2};
    DataReadyCount dataReady;
    ObjectRef<HardwareOscilloscopeVirtualBlockMode> wrapper;
};

TEST(VirtualBlockModeUsb, DeviceRequestsOfTheInstrumentPassThrough) {
    VirtualBlockUsbBench v(false);
    // The two results start out different, so the comparison below cannot pass on untouched
    // variables.
    uint16_t wrapped = 0;
    uint16_t through = 1;
    uint32_t length = sizeof wrapped;
    ASSERT_EQ(v.bench.scope->hardwareIo(HW_IO_USB_PRODUCT_ID, nullptr, 0, &wrapped, &length), IO_OK);
    length = sizeof through;
    ASSERT_EQ(v.wrapper->hardwareIo(HW_IO_USB_PRODUCT_ID, nullptr, 0, &through, &length), IO_OK);
    EXPECT_EQ(through, wrapped);
    EXPECT_EQ(through, v.bench.item->transport->productId());
    // The verification requests too: the instrument's own answers, not the wrapper's 0x1001.
    uint32_t wrappedType = 0;
    length = sizeof wrappedType;
    ASSERT_EQ(v.bench.scope->hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &wrappedType, &length), IO_OK);
    uint32_t type = 0;
    length = sizeof type;
    ASSERT_EQ(v.wrapper->hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &type, &length), IO_OK);
    EXPECT_EQ(type, wrappedType);
    EXPECT_NE(type, 0x1001u);
}

TEST(VirtualBlockModeUsb, TriggerLevelsComeFromTheWrappedRawLimits) {
    VirtualBlockUsbBench v(false);
    // The range spans 1500 raw steps: the level is -750 + 0.5 * 1500 = 0, and the reset level lies
    // 0.05 * 1500 = 75 below it, at -75. The limits must be in place before the start and the
    // creation of the detector.
    dynamic_cast<TestStreamOscilloscopeFX2&>(*v.bench.scope).setRawLimits(-750, 0, 750);
    ASSERT_TRUE(v.start());
    v.wrapper->createTriggerDetector(0);
    const auto* rising =
        dynamic_cast<const VirtualBlockModeTriggerRisingEdge*>(v.wrapper->triggerDetector(0));
    ASSERT_NE(rising, nullptr);
    EXPECT_EQ(rising->triggerLevel(), 0);
    EXPECT_EQ(rising->resetLevel(), -75);
    v.wrapper->stop();
}

TEST(VirtualBlockRace, CallerControlsWhileBlocksArrive) {
    VirtualBlockUsbBench v;
    withWatchdog("caller controls against the stream", 300s, [&] {
        for (int round = 0; round < stressRounds(20); ++round) {
            SCOPED_TRACE(round);
            int seen = v.dataReady.current();
            ASSERT_TRUE(v.start());
            // The delays run from 0 to 1200 µs before the forced trigger and from 0 to 200 µs
            // after it. As 7 and 3 share no factor, a pair of delays recurs only after 21 rounds,
            // which moves the calls across the arriving blocks.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
            v.wrapper->forceTrigger();
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 3)));
            // A true result means the measurement was stopped before completing, so no data ready
            // may follow. False means it had completed, and exactly one event is owed.
            if (!v.wrapper->stop()) {
                // It had completed: its data ready may still be on its way.
                ASSERT_TRUE(v.dataReady.waitBeyond(seen, 60s));
                ++seen;
            }
            EXPECT_EQ(v.dataReady.current(), seen);
            // A measurement left alone completes on the next edge.
            ASSERT_TRUE(v.start());
            ASSERT_TRUE(v.dataReady.waitBeyond(seen, 60s));
            // 0.5 * 2000 samples: the trigger sits at index 1000, so record[999] is the last low
            // sample and record[1000] the first high one.
            EXPECT_EQ(v.wrapper->getValidPreSampleCount(), 1000u);
            std::vector<int16_t> record(2000);
            void* buffers[kTestScopeChannels] = {record.data()};
            ASSERT_EQ(v.wrapper->getData(buffers, kTestScopeChannels, 0, 2000), 2000u);
            EXPECT_LT(record[999], 0);
            EXPECT_GE(record[1000], 0);
            // Completing the record must also have ended the underlying stream, without a call to
            // stop.
            EXPECT_FALSE(v.bench.item->transport->isStreaming());
            v.wrapper->stop();
        }
    });
}

TEST(VirtualBlockRace, UnplugDuringBlockProcessing) {
    withWatchdog("unplug during the emulated block measurement", 300s, [&] {
        for (int round = 0; round < stressRounds(10); ++round) {
            SCOPED_TRACE(round);
            // Each round needs a fresh bench, as its instrument is unplugged for good.
            VirtualBlockUsbBench v;
            // A level at the top of the range is never crossed upwards: the record never completes.
            v.bench.settings.channels[0].triggerLevels[0] = 1.0;
            ASSERT_TRUE(v.start());
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 5));
            v.bench.bus.bus->unplug(v.bench.device);
            // What the device item does on the removal notification.
            v.bench.item->transport->markRemoved();
            // Checked right after markRemoved returns: the removal must have reached the wrapper
            // through the wrapped oscilloscope by then, with no data ready raised on the way.
            EXPECT_TRUE(v.wrapper->isRemoved());
            EXPECT_EQ(v.dataReady.current(), 0);
            v.wrapper->stop();
        }
    });
}

TEST(VirtualBlockRace, LastReferenceDroppedWhileABlockIsDelivered) {
    withWatchdog("last reference against a delivered block", 300s, [&] {
        for (int round = 0; round < stressRounds(10); ++round) {
            SCOPED_TRACE(round);
            VirtualBlockUsbBench v;
            v.bench.settings.channels[0].triggerEnabled = false;
            ASSERT_TRUE(v.start());
            std::this_thread::sleep_for(std::chrono::microseconds(300 * (1 + round % 5)));
            // Declared after the bench and registered while the test still holds its reference, so
            // the callback is in place before the wrapper can go.
            Destroyed destroyed;
            v.wrapper->destroyCallbacks().add(&Destroyed::mark, &destroyed);
            // This must happen while the pointer is still set: the bench's destructor skips a
            // cleared wrapper.
            v.wrapper->removeListener({&DataReadyCount::hear, &v.dataReady});
            // The event thread may hold the wrapper for a block it is delivering: the last
            // reference then goes there.
            v.wrapper = nullptr;
            ASSERT_TRUE(destroyed.wait(60s));
            EXPECT_EQ(v.bench.scope->listenerCount(), 1u);  // only the bench's own recorder
            // The wrapper is gone, so the oscilloscope it wrapped is stopped directly.
            v.bench.scope->stop();
        }
    });
}

}  // namespace
