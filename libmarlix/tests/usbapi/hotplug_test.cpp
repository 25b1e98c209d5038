// Hot-plug seen through the handles: an emulated instrument arrives and leaves while the library
// runs, and what a caller holds of it reports the removal.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "api/library.h"
#include "api/production/usbdevicesource.h"
#include "core/handletable.h"
#include "core/i2chost.h"
#include "device_test_support.h"
#include "libmarlix.h"
#include "platform/driverioctl.h"
#include "usb/discoverybench.h"
#include "watchdog.h"

namespace Marlix::Api {

// Gives the library a USB device source over a table of counting test products, so that the census
// sees what is made, removed and destroyed. The test plugs an instrument, opens its I2C host,
// blocks a transfer in the driver and unplugs the device under it. It then checks the removal in
// two stages: first while the handle and a direct reference still exist, then after both are gone.
DeviceSource& deviceSource() {
    static Testing::TestProductTable table(Testing::countingFx2);
    // Constructed after the table and therefore destroyed before it.
    static UsbDeviceSource source{ProductTable(table.products)};
    return source;
}

}  // namespace Marlix::Api

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kTestInstrumentTypes = MARLIX_DEVICETYPE_GENERATOR | MARLIX_DEVICETYPE_I2CHOST;
constexpr uint32_t kTestSerialNumber = 27123;

// The ASSERT returns from this helper only, which keeps an empty notice from being read; the
// calling test goes on.
void expectNotice(const std::optional<device_test::PostedMessageRecord>& notice, uint32_t message) {
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->message, message);
    EXPECT_EQ(notice->wParam, kTestInstrumentTypes);
    EXPECT_EQ(notice->lParam, kTestSerialNumber);
}

TEST(HotPlugThroughHandles, UnplugDuringAHeldI2CTransfer) {
    census.reset();
    // Declared outside LibInit and LibExit, so that the counters outlive the objects that report
    // to them.
    Census::Kind items;
    Census::Kind frontObjects;
    InstrumentBus instruments;
    LibInit();
    device_test::CallerSocket socket;
    LstSetMessageDeviceAdded(socket.window());
    LstSetMessageDeviceRemoved(socket.window());
    withWatchdog("hot-plug through handles", 120s, [&] {
        const auto device = instruments.plug(Fx2Plug{});
        // Covers an arrival that came before the pump's registrations.
        LstUpdate();
        expectNotice(socket.next(), WM_DEVICE_ADDED);
        ASSERT_EQ(LstGetCount(), 1u);
        {
            Api::DeviceListUse list;
            ASSERT_TRUE(list);
            // The items may only be read under the list's mutex; the block gives it back before
            // the interface is called again.
            std::lock_guard lock(list->mutex());
            items.follow(*list->items().at(0));
        }

        const uint32_t handle = LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(handle, 0u);
        // The lookup yields a reference of the test's own, which keeps the host alive for the
        // transfer thread; the host pointer below owns nothing.
        ObjectRef<AbstractRefCountObject> object;
        ASSERT_TRUE(HandleTable::instance().lookup(handle, object));
        auto* host = dynamic_cast<I2CHost*>(object.get());
        ASSERT_NE(host, nullptr);
        frontObjects.follow(*host);

        device->holdRequests(IOCTL_USBIO_FX2_COMMAND);
        uint32_t result = 0;
        std::thread transfer([&] {
            uint8_t buffer[4] = {};
            result = host->read(0x48, buffer, sizeof buffer, true);
        });
        // Unplugging earlier could come before the transfer has reached the driver, and the case
        // would not be tested.
        EXPECT_TRUE(device->waitUntilHeld(IOCTL_USBIO_FX2_COMMAND, std::chrono::steady_clock::now() + 60s));
        instruments.bus->unplug(device);
        // The join returns only if the unplug ends the held request, and it makes result readable
        // here without a race.
        transfer.join();
        EXPECT_EQ(result, 4u);

        // The counts below are read at once, without waiting, so the notice has to come first.
        expectNotice(socket.next(), WM_DEVICE_REMOVED);
        EXPECT_EQ(census.transports.removed, 1);
        EXPECT_EQ(census.controllers.removed, 1);
        EXPECT_EQ(census.hardware.removed, 2);
        EXPECT_EQ(LstGetCount(), 0u);
        EXPECT_EQ(DevGetSerialNumber(handle), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
        // A handle whose object is gone stays valid until it is closed: asking for the removal and
        // closing both succeed, while reading the serial number fails.
        EXPECT_EQ(ObjIsRemoved(handle), 1);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        ObjClose(handle);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        // This last reference would keep the front object alive and the wait below from
        // succeeding.
        object = nullptr;
        host = nullptr;
        EXPECT_TRUE(census.waitAllDestroyed());
        EXPECT_EQ(census.transports.destroyed, 1);
        EXPECT_EQ(census.controllers.destroyed, 1);
        EXPECT_EQ(census.hardware.destroyed, 2);
        EXPECT_EQ(items.destroyed, 1);
        EXPECT_EQ(frontObjects.destroyed, 1);
    });
    // The registrations name the socket's window, which ends with this test, so they are withdrawn
    // first.
    LstSetMessageDeviceAdded(0);
    LstSetMessageDeviceRemoved(0);
    LibExit();
}

}  // namespace
}  // namespace Marlix::Testing
