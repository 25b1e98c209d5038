// Notices for a path whose item is still being built: an unplug must not leave the instrument
// listed, and a replug meanwhile must end with exactly one item.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/driverioctl.h"
#include "usb/discoverybench.h"
#include "usb/usbbench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kRegisters = 0x48;

class DiscoveryUnplug : public ::testing::Test {
  protected:
    void SetUp() override {
        census.reset();
        // Driver 7.x sends the FPGA image in buffered pieces: the first bulk write is its first.
        device = bench.plug(Fx2Plug{.driver = versionOf(7, 2, 3, 0)});
        path = bench.bus->pathOf(*device);
        device->holdRequests(IOCTL_USBIO_BULK_WRITE);
        scan = std::thread([this] { bench.discovery.scanUsbDevices(); });
        ASSERT_TRUE(device->waitUntilHeld(IOCTL_USBIO_BULK_WRITE, std::chrono::steady_clock::now() + 60s));
    }
    void TearDown() override {
        if (scan.joinable())
            scan.join();
    }

    DiscoveryBench bench{countingFx2};
    std::shared_ptr<Emulator::EmulatedDevice> device;
    std::string path;
    std::thread scan;
};

TEST_F(DiscoveryUnplug, RemovalWhileTheScanBuildsLeavesNoItem) {
    withWatchdog("unplug during a scan's build", 120s, [&] {
        bench.discovery.removeUsbDeviceByPath(path);
        bench.bus->unplug(device);
        scan.join();
        EXPECT_TRUE(bench.items().empty());
        EXPECT_EQ(census.transports.made, 1);
        EXPECT_TRUE(census.waitAllDestroyed());
        // Nothing of it is remembered: the path arrives as a new instrument.
        bench.plug(Fx2Plug{});
        bench.discovery.scanUsbDevices();
        EXPECT_EQ(bench.only().errorCode(), 0);
    });
}

TEST_F(DiscoveryUnplug, UnplugAndReplugWhileTheScanBuildsLeaveOneWorkingItem) {
    // Kept waiting through the unplug, so that the replug too comes while the first build runs.
    device->holdRequests(IOCTL_USBIO_BULK_WRITE, 0, Emulator::EmulatedDevice::Hold::PastUnplug);
    withWatchdog("replug during a scan's build", 120s, [&] {
        bench.startHotPlug();
        bench.bus->unplug(device);
        ASSERT_TRUE(bench.drainNotices());
        const auto replugged = bench.plug(Fx2Plug{.driver = versionOf(7, 2, 3, 0)});
        ASSERT_EQ(bench.bus->pathOf(*replugged), path);
        plugRegisterDevice(bench.fx2.back()->i2c(), kRegisters);
        ASSERT_TRUE(bench.drainNotices());
        // The arrival is remembered, not built beside the first build.
        EXPECT_TRUE(bench.items().empty());
        EXPECT_EQ(census.transports.made, 1);

        device->releaseHeld(IOCTL_USBIO_BULK_WRITE);
        scan.join();
        const auto listed = bench.items();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->errorCode(), 0);
        EXPECT_TRUE(listed[0]->hasType(kDeviceTypeGenerator));
        const auto host = listed[0]->openI2CHost();
        ASSERT_TRUE(host);
        const uint8_t reg = 2;
        uint8_t value = 0;
        EXPECT_EQ(host->writeRead(kRegisters, &reg, 1, &value, 1), kI2CDone);
        EXPECT_EQ(value, 0xB2);
        // The first build's objects are gone; the second's are the item's.
        EXPECT_EQ(census.transports.made, 2);
        EXPECT_EQ(census.transports.destroyed, 1);
        EXPECT_EQ(census.hardware.made - census.hardware.destroyed, 2);
    });
    bench.list.removeAll();
    EXPECT_TRUE(census.waitAllDestroyed());
}

// An FX3 instrument's item is built on the pump thread when it arrives; it is unplugged while the
// controller reads its EEPROM mirror.
TEST(DiscoveryUnplugOnArrival, UnplugDuringTheEepromMirrorReadLeavesNoItem) {
    census.reset();
    withWatchdog("unplug during an arrival's build", 120s, [] {
        DiscoveryBench bench(countingFx3);
        // Standby, version, speed, the first 208 bytes and the text area go through.
        bench.bus->setKnobsOnPlug(
            [](Emulator::EmulatedDevice& plugged) { plugged.holdRequests(IOCTL_USBIO_CONTROL_TRANSFER, 5); });
        bench.startHotPlug();
        const auto device = bench.plug(Fx3Plug{});
        ASSERT_TRUE(device->waitUntilHeld(IOCTL_USBIO_CONTROL_TRANSFER, std::chrono::steady_clock::now() + 60s));
        bench.bus->unplug(device);
        ASSERT_TRUE(bench.drainNotices());
        EXPECT_TRUE(bench.items().empty());
        EXPECT_EQ(census.transports.made, 1);
        EXPECT_TRUE(census.waitAllDestroyed());
    });
}

}  // namespace
}  // namespace Marlix::Testing
