// An instrument unplugged in the middle of a transfer, seen through the handles: the fetch reports
// what it got, the handle reports the object gone, and everything is destroyed once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "api/production/usbdevicesource.h"
#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"
#include "device_test_support.h"
#include "libmarlix.h"
#include "platform/driverioctl.h"
#include "usb/measuringbench.h"
#include "watchdog.h"

namespace Marlix::Api {

// Supplies the library with a device source whose product table uses the measuring bench's
// factory. The table is built first because the source is made from its products, and as a static
// it is also destroyed after the source.
DeviceSource& deviceSource() {
    static Testing::TestProductTable table(Testing::countingFactory<Testing::createMeasuringDeviceFX2>);
    static UsbDeviceSource source{ProductTable(table.products)};
    return source;
}

}  // namespace Marlix::Api

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

// The library with one generic instrument plugged and its oscilloscope opened by handle.
class AcquisitionRemoval : public testing::Test {
  protected:
    void SetUp() override {
        // Reset before the library creates anything, so the totals checked at the end belong to
        // this test alone.
        census.reset();
        LibInit();
        LstSetMessageDeviceRemoved(socket.window());
        device = plugGeneric(instruments, generic);
        // The arrival may also come through hot-plug: the item is listed once either has made it.
        LstUpdate();
        ASSERT_TRUE(waitUntil([] { return LstGetCount() == 1; }, 60s));
        handle = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(handle, 0u);
        // The test takes its own counted reference beside the handle's. The raw oscilloscope
        // pointer below is valid only while that reference is held.
        ASSERT_TRUE(HandleTable::instance().lookup(handle, object));
        oscilloscope = dynamic_cast<Oscilloscope*>(object.get());
        ASSERT_NE(oscilloscope, nullptr);
        // Automatic resolution is switched off first, so that it cannot replace the 16 set next.
        oscilloscope->setAutoResolutionMode(kAutoResolutionOff);
        oscilloscope->setResolution(16);
        // Channels 0 and 1 are enabled and the rest disabled, matching the two buffers the fetches
        // pass.
        for (uint16_t channel = 0; channel < oscilloscope->getChannelCount(); ++channel)
            oscilloscope->getChannel(channel)->setEnabled(channel < 2);
    }
    void TearDown() override {
        // Messages to the socket's window end before the library shuts down; the socket itself is
        // destroyed after TearDown.
        LstSetMessageDeviceRemoved(0);
        LibExit();
    }

    void startAndAwaitData() {
        oscilloscope->startMeasurement();
        ASSERT_TRUE(generic->step());
        ASSERT_TRUE(waitUntil([&] { return oscilloscope->isDataReady(); }, 60s));
    }

    // Unplugs while requests of the codes wait inside the driver; returns the fetch's result.
    uint64_t fetchWhileUnplugging(std::vector<uint32_t> heldCodes, std::vector<uint16_t>& channel0,
                                  std::vector<uint16_t>& channel1) {
        // The holds are set before the fetch thread starts, so its request cannot slip through the
        // driver first.
        for (const uint32_t code : heldCodes)
            device->holdRequests(code);
        uint64_t got = 0;
        std::thread fetch([&] {
            void* buffers[2] = {channel0.data(), channel1.data()};
            // The length comes from channel0 alone, so channel1 must be at least as long.
            got = oscilloscope->getDataRaw(buffers, 2, 0, channel0.size());
        });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        EXPECT_TRUE(waitUntil([&] {
            for (const uint32_t code : heldCodes) {
                // A deadline of now turns the wait into a poll, so each code is tried in turn and
                // whichever request is held first counts.
                if (device->waitUntilHeld(code, std::chrono::steady_clock::now()))
                    return true;
            }
            return std::chrono::steady_clock::now() >= deadline;
        }, 60s));
        instruments.bus->unplug(device);
        // The unplug has to end the held request, or the fetch would not return and the watchdog
        // would step in. Joining also makes got readable here without a lock.
        fetch.join();
        return got;
    }

    void expectGoneAndDestroyed() {
        const auto notice = socket.next();
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->message, WM_DEVICE_REMOVED);
        // A gone object answers 0, and the reason is in the last status, which must be read before
        // another library call replaces it. The handle itself stays valid until it is closed, so
        // ObjClose still succeeds.
        EXPECT_EQ(DevGetSerialNumber(handle), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
        ObjClose(handle);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        oscilloscope = nullptr;
        // The test's own reference must go too, or the census could not reach all destroyed. The
        // wait then allows for a last reference released on another thread.
        object = nullptr;
        EXPECT_TRUE(waitUntil([] { return census.allDestroyed(); }, 60s));
        EXPECT_EQ(census.transports.made, 1);
        // Equal counts of made and destroyed show that nothing leaked and nothing was destroyed
        // twice.
        EXPECT_EQ(census.transports.destroyed, 1);
        EXPECT_EQ(census.hardware.made, 3);
        EXPECT_EQ(census.hardware.destroyed, 3);
    }

    InstrumentBus instruments;
    std::shared_ptr<Emulator::GenericInstrument> generic = genericInstrument();
    std::shared_ptr<Emulator::EmulatedDevice> device;
    device_test::CallerSocket socket;
    uint32_t handle = 0;
    ObjectRef<AbstractRefCountObject> object;
    Oscilloscope* oscilloscope = nullptr;
};

TEST_F(AcquisitionRemoval, DuringABlockRead) {
    withWatchdog("unplug during a block read", 120s, [&] {
        oscilloscope->setMeasureMode(kMeasureModeBlock);
        oscilloscope->setRecordLength(1000);
        oscilloscope->setSampleFrequency(1e6);
        // With a ratio of 0 the record has no samples before the trigger.
        oscilloscope->setPreSampleRatio(0.0);
        generic->triggerAt(5000);
        startAndAwaitData();
        std::vector<uint16_t> channel0(1000, 0xEEEE);
        std::vector<uint16_t> channel1(1000, 0xEEEE);
        // The block may be read through either request, so both are held. The read is cut off
        // before it completes, so no samples are reported.
        EXPECT_EQ(fetchWhileUnplugging({IOCTL_USBIO_FX2_DATA_READ, IOCTL_USBIO_FX2_DATA_READ_DIRECT},
                                       channel0, channel1),
                  0u);
        expectGoneAndDestroyed();
    });
}

TEST_F(AcquisitionRemoval, WhileAStreamBlockIsLocked) {
    withWatchdog("unplug with a stream block locked", 120s, [&] {
        oscilloscope->setMeasureMode(kMeasureModeStream);
        oscilloscope->setRecordLength(100);
        oscilloscope->setSampleFrequency(1e6);
        startAndAwaitData();
        std::vector<uint16_t> channel0(100, 0xEEEE);
        std::vector<uint16_t> channel1(100, 0xEEEE);
        // Here the release of the block is held, which comes after its samples were copied: the
        // fetch still returns all 100 although the instrument is gone.
        EXPECT_EQ(fetchWhileUnplugging({IOCTL_USBIO_RELEASE_STREAM_BLOCK}, channel0, channel1), 100u);
        for (uint16_t i = 0; i < 100; ++i) {
            // Channel 0 carries a ramp of 3 per sample, from 0 to 297, and channel 1 a constant,
            // so samples left at the 0xEEEE fill, shifted or swapped between channels would show.
            EXPECT_EQ(channel0[i], 3 * i) << i;
            EXPECT_EQ(channel1[i], 0xB1B1) << i;
        }
        void* buffers[2] = {channel0.data(), channel1.data()};
        // Nothing is left after the locked block, so a further fetch gets 0 samples.
        EXPECT_EQ(oscilloscope->getDataRaw(buffers, 2, 0, 100), 0u);
        expectGoneAndDestroyed();
    });
}

}  // namespace
}  // namespace Marlix::Testing
