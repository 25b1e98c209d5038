// Notices for a path whose item is still being built: an unplug must not leave the instrument
// listed, and a replug meanwhile must end with exactly one item.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/messagepump.h"
#include "platform/driverioctl.h"
#include "usb/discoverybench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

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
        EXPECT_EQ(census.transports, 1);
        EXPECT_EQ(census.transportsDestroyed, 1);
        // Nothing of it is remembered: the path arrives as a new instrument.
        bench.plug(Fx2Plug{});
        bench.discovery.scanUsbDevices();
        EXPECT_EQ(bench.only().errorCode(), 0);
    });
}

TEST_F(DiscoveryUnplug, UnplugAndReplugWhileTheScanBuildsLeaveOneWorkingItem) {
    withWatchdog("replug during a scan's build", 120s, [&] {
        bench.discovery.removeUsbDeviceByPath(path);
        bench.discovery.addUsbDeviceByPath(path);
        device->releaseHeld(IOCTL_USBIO_BULK_WRITE);
        scan.join();
        const auto& item = bench.only();
        EXPECT_EQ(item.errorCode(), 0);
        EXPECT_TRUE(item.hasType(kDeviceTypeI2CHost));
        EXPECT_TRUE(item.hasType(kDeviceTypeGenerator));
        // The first build's item is gone with its transport and hardware.
        EXPECT_EQ(census.transports, 2);
        EXPECT_EQ(census.transportsDestroyed, 1);
        EXPECT_EQ(census.hardware, 4);
        EXPECT_EQ(census.hardwareDestroyed, 2);
    });
    bench.list.removeAll();
    EXPECT_EQ(census.transportsDestroyed, 2);
    EXPECT_EQ(census.hardwareDestroyed, 4);
}

// An FX3 instrument's item is built on the pump thread when it arrives; it is unplugged while the
// controller reads its EEPROM mirror.
TEST(DiscoveryUnplugOnArrival, UnplugDuringTheEepromMirrorReadLeavesNoItem) {
    census.reset();
    withWatchdog("unplug during an arrival's build", 120s, [] {
        DiscoveryBench bench(countingFx3);
        const auto device = bench.plug(Fx3Plug{});
        // Standby, version, speed, the first 208 bytes and the text area go through.
        device->holdRequests(IOCTL_USBIO_CONTROL_TRANSFER, 5);
        bench.startHotPlug();
        // The arrival as the driver posts it; the instrument was plugged before anyone listened.
        auto arrival = std::make_shared<DeviceInterfaceBroadcast>();
        arrival->name = bench.bus->pathOf(*device);
        getMessagePumpWindow()->post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, std::shared_ptr<const void>(arrival));
        ASSERT_TRUE(device->waitUntilHeld(IOCTL_USBIO_CONTROL_TRANSFER, std::chrono::steady_clock::now() + 60s));
        bench.bus->unplug(device);
        ASSERT_TRUE(bench.drainNotices());
        EXPECT_TRUE(bench.items().empty());
        EXPECT_EQ(census.transports, 1);
        EXPECT_TRUE(census.allDestroyed());
    });
}

}  // namespace
}  // namespace Marlix::Testing
