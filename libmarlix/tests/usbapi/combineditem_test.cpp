// A combined item in the shipped library's device source: the interface reads its members through
// the source, and removes it like any combined instrument.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "api/library.h"
#include "combinedtestsupport.h"
#include "core/combineddeviceitem.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "device_test_support.h"
#include "libmarlix.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

// Two fake items are put in the library's list, combined by hand into a third, and then read and
// removed through the C functions only. The combined item is addressed by its serial number, and
// its members by theirs within it. The list is reached through short-lived DeviceListUse objects,
// in the setup as well as in the callback that adds the combined item.
constexpr uint32_t kBySerial = MARLIX_IDKIND_SERIAL_NUMBER;

// Only the serial number is set; the rest of the description keeps its defaults. The list must be
// in use by the caller for as long as this runs.
ObjectRef<AbstractDeviceListItem> addMember(DeviceList& list, uint32_t serialNumber) {
    ObjectRef<AbstractDeviceListItem> item(
        new device_test::FakeItem(device_test::FakeItemDescription{.serialNumber = serialNumber}));
    list.addItem(item);
    return item;
}

TEST(CombinedItemThroughUsbSource, MembersAndRemovalThroughTheInterface) {
    LibInit();
    withWatchdog("combined item through the interface", std::chrono::seconds(120), [] {
        CombinedMemberList members;
        {
            Api::DeviceListUse list;
            ASSERT_TRUE(list);
            // The higher serial number goes first on purpose: the interface must later give the
            // members in this order, not sorted.
            for (const uint32_t serial : {50002u, 50001u}) {
                members.push_back(addMember(*list, serial)->oscilloscopeHardware());
            }
        }
        // The second argument builds the item from the members, the third gives access to the
        // list. It takes its own DeviceListUse, the one above having ended with its block, and
        // returns false when the library has no list.
        auto combined = addCombinedDeviceItem(
            members,
            [](const CombinedMemberList& m) {
                return ObjectRef<AbstractDeviceListItem>(new DeviceListItemCombinedOscilloscope(
                    m,
                    [](const CombinedMemberList& hardware)
                        -> ObjectRef<AbstractHardwareOscilloscopeCombined> {
                        return buildCombined<CombinedTest::BaseCombined>(hardware);
                    },
                    true));
            },
            [](const std::function<void(DeviceList&)>& body) {
                Api::DeviceListUse list;
                if (!list)
                    return false;
                body(*list);
                return true;
            });
        ASSERT_TRUE(combined);
        // Copied out while the reference is still held; from here on the item is known by this
        // number alone.
        const uint32_t serial = combined->serialNumber();
        // 10,000,000 above 50001, although 50002 comes first among the members.
        EXPECT_EQ(serial, 10'050'001u);
        combined = nullptr;  // the list holds the only reference

        // Room for three, so that the 2 returned is the number of members and not the size of the
        // array.
        uint32_t contained[3] = {};
        EXPECT_EQ(LstDevGetContainedSerialNumbers(kBySerial, serial, contained, 3), 2u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        EXPECT_EQ(contained[0], 50002u);
        EXPECT_EQ(contained[1], 50001u);
        for (const uint32_t member : {50002u, 50001u}) {
            EXPECT_EQ(LstCbScpGetChannelCount(kBySerial, serial, member), 2) << member;
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        }
        // A single instrument is not combined.
        EXPECT_EQ(LstDevGetContainedSerialNumbers(kBySerial, 50001, contained, 3), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);

        LstRemoveDevice(serial);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        // Asking again by the same serial number shows that the item has left the list: no members
        // are reported.
        EXPECT_EQ(LstDevGetContainedSerialNumbers(kBySerial, serial, contained, 3), 0u);
        // The item lets its members go when it dies, which can come a moment after its removal,
        // on a thread that held it then.
        for (const uint32_t member : {50002u, 50001u}) {
            EXPECT_TRUE(waitUntil(
                [member] { return LstDevCanOpen(kBySerial, member, MARLIX_DEVICETYPE_OSCILLOSCOPE) != 0; },
                std::chrono::seconds(60)))
                << member;
        }
    });
    // The hardware references in members ended with the lambda, so the test holds none when the
    // library ends. A failed ASSERT leaves only the lambda and still gets here.
    LibExit();
}

}  // namespace
}  // namespace Marlix::Testing
