// Discovery over the emulated driver: the product table, the device paths, the driver and firmware
// checks that decide an item's error code, and the notices that add and take away items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/exceptions.h"
#include "models/lq930/devicefactorylq930.h"
#include "models/rn4/devicefactoryrn4.h"
#include "models/vk1/devicefactoryvk1.h"
#include "models/vk2/devicefactoryvk2.h"
#include "models/vk7/devicefactoryvk7.h"
#include "models/vk8/devicefactoryvk8.h"
#include "usb/discoverybench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

// The lambda takes unsigned char because std::tolower is undefined for most negative values, which
// a plain char may hold.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Pins the table's order by USB product id, since the checks below address entries by index:
// table[2] is 0x0B, table[3] is 0x0F and table[6] is 0x40.
TEST(ProductTable, EntriesInTheirOrderAndFirstMatchWins) {
    const auto& table = productTable();
    const uint16_t usbIds[] = {0x13, 0x09, 0x0B, 0x0F, 0x1B, 0x21, 0x40, 0x23, 0x24};
    for (std::size_t i = 0; i < kProductCount; ++i)
        EXPECT_EQ(table[i].usb->usbProductId, usbIds[i]) << i;

    const ProductInfo* vk2d = findProduct(table, 0x0F);
    ASSERT_EQ(vk2d, &table[3]);
    EXPECT_STREQ(vk2d->name, "Corvane VK2 DIFF");
    EXPECT_STREQ(vk2d->nameShort, "VK2D");
    EXPECT_EQ(vk2d->productId, 20u);
    // Comparing data pointers shows that 0x0F uses the very same firmware bytes as 0x0B, not a
    // copy.
    EXPECT_EQ(vk2d->usb->fx2Firmware.data(), table[2].usb->fx2Firmware.data());

    const ProductInfo* vk8d = findProduct(table, 0x21);
    ASSERT_NE(vk8d, nullptr);
    EXPECT_STREQ(vk8d->nameShort, "VK8D");
    EXPECT_EQ(vk8d->usb->requiredFirmwareVersion, versionOf(1, 1, 3, 0));
    EXPECT_EQ(vk8d->usb->recommendedDriverVersion, versionOf(8, 1, 0, 0));
    EXPECT_EQ(table[6].usb->recommendedDriverVersion, versionOf(7, 2, 0, 0));
    EXPECT_EQ(findProduct(table, 0x77), nullptr);
    // Every model has its factory.
    for (const ProductInfo& product : table) {
        const uint16_t id = product.usb->usbProductId;
        // The ids not named in the chain, 0x21, 0x23 and 0x24, fall through to the VK8 factory.
        const DeviceFactory expected = id == 0x1B                ? createDeviceVK7
                                       : id == 0x13              ? createDeviceRN4
                                       : id == 0x40              ? createDeviceLQ930
                                       : id == 0x09              ? createDeviceVK1
                                       : id == 0x0B || id == 0x0F ? createDeviceVK2
                                                                 : createDeviceVK8;
        EXPECT_EQ(product.usb->createDevice, expected) << product.nameShort;
    }
}

// The id may have fewer than four digits, so pid_001b and pid_1b both give 0x1B. An empty vendor,
// an empty id or a prefix other than usb makes the parse fail, and then the test leaves the value
// of id open.
TEST(ParseUsbProductId, ReadsTheHexadecimalProductIdAfterTheVendor) {
    struct Case {
        const char* path;
        bool parsed;
        uint16_t id;
    } cases[] = {
        {"usb#vid_cafe&pid_001b#27000001#{guid}", true, 0x1B},
        {"usb#vid_cafe&pid_1b", true, 0x1B},
        {"usb#vid_CAFE&pid_ffff#x", true, 0xFFFF},
        {"usb#vid_cafe&pid_#x", false, 0},
        {"usb#vid_&pid_0021", false, 0},
        {"hid#vid_cafe&pid_001b", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t id = 0;
        EXPECT_EQ(parseUsbProductId(c.path, id), c.parsed) << c.path;
        if (c.parsed) {
            EXPECT_EQ(id, c.id) << c.path;
        }
    }
}

TEST(Discovery, UpperCasePathFindsItsProductAndKeepsItsLetters) {
    DiscoveryBench bench;
    bench.bus->setUpperCasePaths(true);
    const auto device = bench.plug(Fx2Plug{});
    const std::string path = bench.bus->pathOf(*device);
    // Without an upper-case letter in the path, the lookups below would pass even if letter case
    // mattered.
    ASSERT_NE(path, lowered(path));

    EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
    const auto& item = bench.only();
    EXPECT_EQ(item.path(), path);
    EXPECT_EQ(item.errorCode(), 0);
    EXPECT_TRUE(item.hasType(kDeviceTypeI2CHost));

    // Known in any letter case.
    bench.discovery.addUsbDeviceByPath(lowered(path));
    EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
    EXPECT_EQ(bench.items().size(), 1u);
}

// Runs a scan and an arrival notice for the same device on two threads. Whichever comes first
// makes the item and the other must find it, so the count is 1 in either order; twenty rounds,
// each with a new bench, let the threads meet in different ways.
TEST(Discovery, ScanAndArrivalOfOnePathAtOnceMakeOneItem) {
    withWatchdog("scan and arrival", 120s, [] {
        for (int round = 0; round < 20; ++round) {
            DiscoveryBench bench;
            const auto device = bench.plug(Fx2Plug{});
            // In upper case the notice's path can differ from the one the scan sees, so the
            // duplicate is found only when letter case is ignored.
            const std::string upper = [&] {
                std::string path = bench.bus->pathOf(*device);
                std::transform(path.begin(), path.end(), path.begin(),
                               [](unsigned char c) { return std::toupper(c); });
                return path;
            }();
            std::thread arrival([&] { bench.discovery.addUsbDeviceByPath(upper); });
            bench.discovery.scanUsbDevices();
            arrival.join();
            ASSERT_EQ(bench.items().size(), 1u) << "round " << round;
        }
    });
}

// Three ways to miss the table: an id that no entry has, a known id on a path that is not usb, and
// a usb path without an id. These return quietly, unlike a known id whose device cannot be opened,
// which throws.
TEST(Discovery, PathsOutsideTheTableAreIgnored) {
    DiscoveryBench bench;
    bench.plug(Fx2Plug{.usbProductId = 0x77});
    EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
    bench.discovery.addUsbDeviceByPath("\\\\?\\hid#vid_cafe&pid_001b#1#{guid}");
    bench.discovery.addUsbDeviceByPath("\\\\?\\usb#vid_cafe#1#{guid}");
    EXPECT_TRUE(bench.items().empty());
}

TEST(Discovery, RemovalOfAnUnknownPathChangesNothing) {
    DiscoveryBench bench;
    const auto device = bench.plug(Fx2Plug{});
    bench.discovery.scanUsbDevices();
    const auto before = bench.items();
    ASSERT_EQ(before.size(), 1u);
    // Same vendor and product as the listed device but a different third part, so a match on the
    // ids alone would remove the wrong item.
    bench.discovery.removeUsbDeviceByPath("\\\\?\\usb#vid_cafe&pid_001b#99999999#{guid}");
    EXPECT_EQ(bench.items(), before);

    bench.discovery.removeUsbDeviceByPath(lowered(bench.bus->pathOf(*device)));
    EXPECT_TRUE(bench.items().empty());
}

TEST(Discovery, DriverVersionDecidesErrorCodeOne) {
    struct Case {
        uint64_t installed;
        bool accepted;
    } cases[] = {
        {versionOf(8, 1, 0, 0), true},
        {versionOf(8, 0, 5, 0), false},
        {versionOf(7, 1, 9, 0), false},
        {versionOf(7, 2, 3, 0), true},
    };
    for (const Case& c : cases) {
        DiscoveryBench bench;
        bench.plug(Fx2Plug{.driver = c.installed});
        bench.discovery.scanUsbDevices();
        const auto& item = bench.only();
        SCOPED_TRACE(std::to_string(c.installed >> 48) + "." + std::to_string(c.installed >> 32 & 0xFFFF));
        if (c.accepted) {
            EXPECT_EQ(item.errorCode(), 0);
            EXPECT_TRUE(item.hasType(kDeviceTypeI2CHost));
        } else {
            EXPECT_EQ(item.errorCode(), 1);
            EXPECT_EQ(item.driverVersion(), c.installed);
            EXPECT_EQ(item.recommendedDriverVersion(), versionOf(7, 2, 1, 0));
            EXPECT_EQ(item.types(), 0u);
        }
    }
}

TEST(Discovery, InstrumentWithoutFirmwareIsListedOnlyOnceItArrivesAgain) {
    struct Case {
        const char* name;
        bool fx3;
        uint32_t productId;
    } cases[] = {{"FX2", false, 22}, {"FX3", true, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withWatchdog("arrival after firmware", 60s, [&] {
            DiscoveryBench bench;
            if (c.fx3)
                bench.plug(Fx3Plug{.firmware = 0});
            else
                bench.plug(Fx2Plug{.firmware = std::nullopt});
            // Arrival notices must be running before the scan: the item appears when the
            // instrument returns with its firmware, and that return has to be heard.
            bench.startHotPlug();
            // 0 when the instrument's return reached the discovery while the scan still built it.
            EXPECT_LE(bench.discovery.scanUsbDevices(), 1);
            EXPECT_TRUE(waitForListed(bench.list, 1));
            const auto& item = bench.only();
            EXPECT_EQ(item.errorCode(), 0);
            EXPECT_TRUE(item.hasType(kDeviceTypeI2CHost));
            // A second scan meets the running instrument again and must return 0 without listing
            // it twice.
            EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
            EXPECT_EQ(bench.items().size(), 1u);
        });
    }
}

TEST(Discovery, FirmwareMismatchIsReloadedOnce) {
    {
        DiscoveryBench bench;
        bench.plug(Fx2Plug{.firmware = versionOf(2, 2, 11, 0)});
        bench.discovery.scanUsbDevices();
        const auto& item = bench.only();
        EXPECT_EQ(item.errorCode(), 0);
        EXPECT_TRUE(item.hasType(kDeviceTypeI2CHost));
        EXPECT_TRUE(item.hasType(kDeviceTypeGenerator));
        EXPECT_EQ(bench.fx2[0]->runningVersion(), kVk7Firmware);
    }
    {
        DiscoveryBench bench;
        bench.plug(Fx2Plug{.firmware = versionOf(2, 2, 11, 0)});
        bench.fx2[0]->keepVersionOnReload(true);
        bench.discovery.scanUsbDevices();
        const auto& item = bench.only();
        EXPECT_EQ(item.errorCode(), 2);
        EXPECT_EQ(item.firmwareVersion(), versionOf(2, 2, 11, 0));
        EXPECT_EQ(item.recommendedFirmwareVersion(), versionOf(2, 2, 12, 0));
        EXPECT_EQ(item.types(), 0u);
    }
}

void throwingFactory(const ProductInfo&, const ObjectRef<AbstractUSBIO>&, ObjectRef<AbstractHardware>&,
                     ObjectRef<AbstractHardware>&, ObjectRef<AbstractHardware>&) {
    throw std::runtime_error("factory failed");
}

// The cause picks the code: 3 for an EEPROM of the other key, 5 when the FPGA image is refused, 7
// for a plain runtime_error and also for a null factory.
TEST(Discovery, FactoryFailuresBecomeErrorCodes) {
    {
        DiscoveryBench bench;
        bench.plug(Fx2Plug{.eeprom = Emulator::EepromVariant::OtherKey});
        bench.discovery.scanUsbDevices();
        EXPECT_EQ(bench.only().errorCode(), 3);
    }
    {
        DiscoveryBench bench;
        bench.plug(Fx2Plug{.model = "VK1f12"});  // takes no VK7 FPGA image
        bench.discovery.scanUsbDevices();
        EXPECT_EQ(bench.only().errorCode(), 5);
    }
    {
        DiscoveryBench bench(throwingFactory);
        bench.plug(Fx2Plug{});
        bench.discovery.scanUsbDevices();
        EXPECT_EQ(bench.only().errorCode(), 7);
    }
    {
        DiscoveryBench bench(DeviceFactory{nullptr});
        bench.plug(Fx2Plug{});
        bench.discovery.scanUsbDevices();
        const auto& item = bench.only();
        // The item still carries its product's id and names, so the model that failed can be told.
        EXPECT_EQ(item.errorCode(), 7);
        EXPECT_EQ(item.productId(), 22u);
        EXPECT_EQ(item.nameShort(), "VK7");
        EXPECT_EQ(item.name(), "Corvane VK7");
    }
}

TEST(Discovery, UnreadableDriverOrRefusedOpenAddsNoItem) {
    DiscoveryBench bench;
    const auto device = bench.plug(Fx2Plug{});
    // With a reply of 9 bytes the driver information cannot be read, and adding by path passes the
    // exception on to the caller.
    device->setDriverInfoReplyLength(9);
    try {
        bench.discovery.addUsbDeviceByPath(bench.bus->pathOf(*device));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Can't read driver information.");
    }
    try {
        // The id is in the table, so the path gets past the filter and fails only when it is
        // opened.
        bench.discovery.addUsbDeviceByPath("\\\\?\\usb#vid_cafe&pid_001b#99999999#{guid}");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "CreateFileW: INVALID_HANDLE_VALUE");
    }
    // The same device is still plugged in with its short reply, but the scan returns 0 rather than
    // throwing.
    EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
    EXPECT_TRUE(bench.items().empty());
}

}  // namespace
}  // namespace Marlix::Testing
