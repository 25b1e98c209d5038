// Notices for a path whose item is still being built: an unplug must not leave the instrument
// listed, and a replug meanwhile must end with exactly one item.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

    DiscoveryBench bench{countingFactory};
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

}  // namespace
}  // namespace Marlix::Testing
