// A stream-only oscilloscope through the C interface: opened on the block mode emulated over its
// stream, measuring a played code list in block and in stream mode, and unplugged while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "api/production/usbdevicesource.h"
#include "device_test_support.h"
#include "emulator/samplesource.h"
#include "libmarlix.h"
#include "platform/driverioctl.h"
#include "usb/measuringbench.h"
#include "watchdog.h"

namespace Marlix::Api {

// Makes the library's device source offer a measuring instrument that can only stream. The fixture
// plugs it with a repeating sawtooth on channel 0, opens it through the C interface and attaches
// an event for data-ready. Since a code tells its place in the sawtooth, the tests can check
// records sample by sample. The driver's request log shows how often the stream below a block
// measurement was started and stopped.
DeviceSource& deviceSource() {
    static Testing::TestProductTable table(Testing::countingFactory<Testing::createStreamMeasuringDeviceFX2>);
    static UsbDeviceSource source{ProductTable(table.products)};
    return source;
}

}  // namespace Marlix::Api

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kPeriod = 1500;

// A sawtooth from -30000 up by 40 per sample: it crosses 0 upwards at 750 of every period.
int16_t played(uint64_t sample) {
    // The last sample of a period is -30000 + 40 * 1499 = 29960, which still fits in 16 bits. No
    // code occurs twice within a period.
    return static_cast<int16_t>(-30000 + 40 * static_cast<int32_t>(sample % kPeriod));
}

std::shared_ptr<Emulator::CodeListSource> sawtooth() {
    std::vector<uint16_t> words(kPeriod);
    for (uint32_t i = 0; i < kPeriod; ++i)
        words[i] = static_cast<uint16_t>(played(i));
    // The list starts over at its end, so the instrument does not run out of samples however long
    // a measurement waits.
    return std::make_shared<Emulator::CodeListSource>(std::move(words),
                                                      Emulator::CodeListSource::AtEnd::repeat);
}

// A failed ASSERT in SetUp skips the test body but not TearDown, which is why TearDown checks the
// handle. A test that closes the handle itself must set it to 0.
class VirtualBlockApi : public testing::Test {
  protected:
    void SetUp() override {
        census.reset();
        LibInit();
        LstSetMessageDeviceRemoved(socket.window());
        // The source is in place before the instrument is plugged in.
        generic->setSource(0, sawtooth());
        device = plugGeneric(instruments, generic);
        clock.emplace(generic, 0.01);
        LstUpdate();
        ASSERT_TRUE(waitUntil([] { return LstGetCount() == 1; }, 60s));
        handle = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(handle, 0u);
        ScpSetEventDataReady(handle, dataReady.event());
        ScpSetResolution(handle, 16);
        ScpSetSampleFrequency(handle, 10e3);
        // Only channel 0 plays the sawtooth, and with it alone enabled the tests can pass a single
        // buffer.
        for (uint16_t channel = 0; channel < ScpGetChannelCount(handle); ++channel)
            ScpChSetEnabled(handle, channel, channel == 0);
    }
    void TearDown() override {
        if (handle != 0) {
            // The event is detached before the object is closed, as the descriptor belongs to the
            // fixture and goes with it.
            ScpSetEventDataReady(handle, 0);
            ObjClose(handle);
        }
        clock.reset();
        LstSetMessageDeviceRemoved(0);
        LibExit();
    }

    // A record of 2000 samples with half of them before the trigger. The hold-off of 1000 equals
    // the pre-samples, so no trigger is accepted before they are complete. With the time-out at -1
    // only a real edge ends the wait.
    void setUpBlock() {
        ASSERT_EQ(ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_BLOCK), MARLIX_MEASUREMODE_BLOCK);
        ScpSetRecordLength(handle, 2000);
        ScpSetPreSampleRatio(handle, 0.5);
        ScpSetTriggerHoldOffCount(handle, 1000);
        ScpSetTriggerTimeOut(handle, -1);
        ASSERT_TRUE(ScpChTrSetEnabled(handle, 0, 1));
        ScpChTrSetKind(handle, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        // Half of the range is code 0, where the sawtooth crosses upwards.
        ScpChTrSetLevel(handle, 0, 0, 0.5);
    }

    // Only requests that succeeded are counted; a refused start or stop does not show.
    std::size_t logged(uint32_t code) const {
        std::size_t count = 0;
        for (const auto& request : device->requestLog())
            count += request.code == code && request.result ? 1 : 0;
        return count;
    }

    InstrumentBus instruments;
    std::shared_ptr<Emulator::GenericInstrument> generic = genericInstrument();
    std::shared_ptr<Emulator::EmulatedDevice> device;
    std::optional<Emulator::InstrumentClock> clock;
    device_test::CallerSocket socket;
    device_test::CallerEventFd dataReady;
    uint32_t handle = 0;
};

TEST_F(VirtualBlockApi, BlockAndStreamOnTheEmulatedBlockMode) {
    withWatchdog("block and stream through the interface", 120s, [&] {
        // The product itself only streams; the block mode listed here is the emulated one.
        EXPECT_EQ(ScpGetMeasureModes(handle), MARLIX_MEASUREMODE_STREAM | MARLIX_MEASUREMODE_BLOCK);
        setUpBlock();
        ASSERT_TRUE(ScpStart(handle));
        ASSERT_TRUE(dataReady.becomesReadable(60000));
        // The event was signalled exactly once for the whole block.
        EXPECT_EQ(dataReady.take(), 1u);
        ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(handle) != 0; }, 60s));
        const std::size_t starts = logged(IOCTL_USBIO_START_STREAM_BUFFER);
        const std::size_t stops = logged(IOCTL_USBIO_STOP_STREAM_BUFFER);
        // One stream carries the whole block and is stopped without a call to ScpStop.
        EXPECT_EQ(starts, 1u);
        EXPECT_EQ(stops, 1u);

        std::vector<int16_t> record(2000);
        void* buffers[1] = {record.data()};
        ASSERT_EQ(ScpGetDataRaw(handle, buffers, 1, 0, 2000), 2000u);
        // The trigger is at index 1000. Index 0 is thus played(1250) = 20000 and index 1000 is
        // played(2250) = 0. The period added in the expected value keeps the unsigned index from
        // going below zero for the first 250 samples.
        EXPECT_EQ(ScpGetValidPreSampleCount(handle), 1000u);
        // The trigger sample is the crossing of 0, and the record is the played list around it.
        for (uint32_t i = 0; i < record.size(); ++i)
            ASSERT_EQ(record[i], played(750 + kPeriod + i - 1000)) << i;
        // A finished block must stay finished: no second event and no new stream start.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(dataReady.becomesReadable(0));
        EXPECT_EQ(logged(IOCTL_USBIO_START_STREAM_BUFFER), starts);

        ASSERT_EQ(ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM), MARLIX_MEASUREMODE_STREAM);
        ScpSetRecordLength(handle, 1000);
        ASSERT_TRUE(ScpStart(handle));
        ASSERT_TRUE(dataReady.becomesReadable(60000));
        ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(handle) != 0; }, 60s));
        std::vector<int16_t> block(1000);
        void* streamBuffers[1] = {block.data()};
        ASSERT_EQ(ScpGetDataRaw(handle, streamBuffers, 1, 0, 1000), 1000u);
        // A stream block can begin anywhere in the sawtooth, so each sample is checked against the
        // one before it: 40 more, or back to -30000 after 29960.
        for (uint32_t i = 1; i < block.size(); ++i) {
            const int16_t expected =
                block[i - 1] == played(kPeriod - 1) ? played(0) : static_cast<int16_t>(block[i - 1] + 40);
            ASSERT_EQ(block[i], expected) << i;
        }
        // Unlike the block measurement, the stream is ended by an explicit stop.
        EXPECT_TRUE(ScpStop(handle));
    });
}

TEST_F(VirtualBlockApi, UnplugWhileWaitingForTheTrigger) {
    withWatchdog("unplug while the emulated block waits", 120s, [&] {
        // A constant -20000 stays below the trigger level at 0, so there is no rising edge and the
        // measurement keeps waiting.
        generic->setSource(0, std::make_shared<Emulator::ConstantSource>(static_cast<uint16_t>(-20000)));
        setUpBlock();
        ASSERT_TRUE(ScpStart(handle));
        // Gives the measurement time to be under way before the instrument leaves.
        std::this_thread::sleep_for(50ms);
        instruments.bus->unplug(device);
        ASSERT_TRUE(waitUntil([&] { return ObjIsRemoved(handle) != 0; }, 60s));
        EXPECT_EQ(DevGetSerialNumber(handle), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
        // The broken-off measurement must not announce data.
        EXPECT_FALSE(dataReady.becomesReadable(0));
        ScpSetEventDataReady(handle, 0);
        ObjClose(handle);
        // Tells TearDown that nothing is left to close. The handle had to be closed here already,
        // as the census below waits for every object to be destroyed.
        handle = 0;
        EXPECT_TRUE(waitUntil([] { return census.allDestroyed(); }, 60s));
        EXPECT_EQ(census.transports.made, 1);
        EXPECT_EQ(census.transports.destroyed, 1);
        EXPECT_EQ(census.hardware.made, 3);
        EXPECT_EQ(census.hardware.destroyed, 3);
    });
}

}  // namespace
}  // namespace Marlix::Testing
