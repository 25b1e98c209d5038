// Start-up and shut-down of the library, the Lib functions, LstUpdate and LstGetCount, and the
// status every export leaves.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>

#include "api/library.h"
#include "api/lstupdate.h"
#include "api_test_support.h"
#include "base/messagepump.h"
#include "core/eventlist.h"
#include "device_test_support.h"
#include "watchdog.h"

using namespace Marlix;
using namespace api_test;

namespace {

class Library : public LibraryTest {};

TEST_F(Library, InitAndExitAreCounted) {
    LibInit();
    LibInit();
    LibExit();
    EXPECT_EQ(LibIsInitialized(), 1);
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    LibExit();
    EXPECT_EQ(LibIsInitialized(), 0);
    EXPECT_EQ(getMessagePumpWindow(), nullptr);
    EXPECT_EQ(getEventList(0), nullptr);

    // An extra exit does nothing: the count stays at 0, so one init and one exit go round again.
    LibExit();
    EXPECT_EQ(LibIsInitialized(), 0);
    LibInit();
    EXPECT_EQ(LibIsInitialized(), 1);
    LibExit();
    EXPECT_EQ(LibIsInitialized(), 0);
}

TEST_F(Library, VersionAndConfiguration) {
    Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(LibGetVersion(), 0x0000000700020002ull);
    EXPECT_STREQ(LibGetVersionExtra(), "-quorvel0");

    EXPECT_EQ(LibGetConfig(nullptr, 0), 21u);
    EXPECT_EQ(LibGetConfig(nullptr, 8), 21u);
    std::array<uint8_t, 32> whole{};
    EXPECT_EQ(LibGetConfig(whole.data(), static_cast<uint32_t>(whole.size())), 21u);

    std::array<uint8_t, 16> part;
    part.fill(0xA5);
    EXPECT_EQ(LibGetConfig(part.data(), 8), 21u);
    EXPECT_EQ(std::memcmp(part.data(), whole.data(), 8), 0);
    for (std::size_t i = 8; i < part.size(); ++i)
        EXPECT_EQ(part[i], 0xA5) << "byte " << i << " written beyond the length";
    for (std::size_t i = 21; i < whole.size(); ++i)
        EXPECT_EQ(whole[i], 0) << "byte " << i << " written beyond the block";

    EXPECT_EQ(LibGetLastStatus(), kStatusSentinel);
}

TEST_F(Library, FreshThreadReadsSuccess) {
    Api::setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
    int32_t status = kStatusSentinel;
    std::string name;
    std::thread([&] {
        status = LibGetLastStatus();
        name = LibGetLastStatusStr();
    }).join();
    EXPECT_EQ(status, MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(name, "SUCCESS");
}

TEST_F(Library, CountNeedsTheLibrary) {
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    EXPECT_STREQ(LibGetLastStatusStr(), "LIBRARY_NOT_INITIALIZED");

    Api::setLastStatus(kStatusSentinel);
    LstUpdate();
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    EXPECT_TRUE(RecordingDeviceSource::instance().calls().empty());

    LibInit();
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    LibExit();
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

// The device changes are hooked in before the pump runs and taken out while it still runs, and no
// caller sees the library initialised before everything is in place.
TEST_F(Library, StartUpAndShutDownOrder) {
    LibInit();
    LibExit();
    const std::vector<std::string> expected = {
        "installUsbHotPlug pump=0 lists=1 initialised=0",
        "removeUsbDeviceNotifications pump=1 lists=1 initialised=0",
    };
    EXPECT_EQ(RecordingDeviceSource::instance().calls(), expected);
}

TEST_F(Library, FailedStartUpLeavesNothingBehind) {
    RecordingDeviceSource::instance().failInstall(true);
    LibInit();
    EXPECT_EQ(LibIsInitialized(), 0);
    EXPECT_EQ(getMessagePumpWindow(), nullptr);
    EXPECT_EQ(getEventList(0), nullptr);
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    LibExit();

    RecordingDeviceSource::instance().failInstall(false);
    LibInit();
    EXPECT_EQ(LibIsInitialized(), 1);
    EXPECT_NE(getMessagePumpWindow(), nullptr);
    EXPECT_NE(getEventList(0), nullptr);
}

TEST_F(Library, UpdateScansThenCombines) {
    LibInit();
    RecordingDeviceSource::instance().onScan([](DeviceList& list) {
        list.addItem(ObjectRef<AbstractDeviceListItem>(new device_test::FakeItem(7001, true, true)));
        return 0;
    });
    Api::setLastStatus(kStatusSentinel);
    LstUpdate();
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 1u);
    const std::vector<std::string> calls = RecordingDeviceSource::instance().calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "scanUsbDevices");
    EXPECT_EQ(calls[2], "updateCombinedDevices");
}

TEST_F(Library, UpdateWaitsForInstrumentsGivenFirmware) {
    LibInit();
    std::thread arrival;
    RecordingDeviceSource::instance().onScan([&arrival](DeviceList& list) {
        // The instrument comes back as a new device a little later, as after a firmware upload.
        arrival = std::thread([&list] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            list.addItem(ObjectRef<AbstractDeviceListItem>(new device_test::FakeItem(7002, true, false)));
        });
        return 1;
    });
    withWatchdog("LstUpdate waiting for an arrival", kHangLimit, [] { LstUpdate(); });
    arrival.join();
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 1u);
}

TEST_F(Library, UpdateGivesUpWaitingAndStillSucceeds) {
    Api::setFirmwareArrivalTimeout(0.05);
    LibInit();
    RecordingDeviceSource::instance().onScan([](DeviceList&) { return 2; });
    withWatchdog("LstUpdate waiting in vain", kHangLimit, [] { LstUpdate(); });
    Api::setFirmwareArrivalTimeout(Api::kFirmwareArrivalTimeoutSeconds);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(RecordingDeviceSource::instance().calls().back(), "updateCombinedDevices");
}

TEST_F(Library, ScanFailureIsUnsuccessfulAndEndsTheUpdate) {
    LibInit();
    RecordingDeviceSource::instance().onScan([](DeviceList& list) -> int32_t {
        list.addItem(ObjectRef<AbstractDeviceListItem>(new device_test::FakeItem(7003, true, false)));
        throw std::runtime_error("transport failed");
    });
    LstUpdate();
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    // The update bracket was closed: the worker sees the new item and runs its before-scan rescan.
    EXPECT_TRUE(RecordingDeviceSource::instance().waitForScanCombinations(1, kHangLimit));
}

// Every change the worker processes rescans combinations first; the removal of an instrument with
// an oscilloscope rescans once more, that of one without an oscilloscope not.
TEST_F(Library, CombinationsAreRescannedOnChanges) {
    RecordingDeviceSource& source = RecordingDeviceSource::instance();
    LibInit();
    // The list-level notifications, noted as "<data><serial number>".
    const ListEventFunction noteSerial = [](void* data, uint32_t, uint32_t serialNumber) {
        RecordingDeviceSource::instance().note(static_cast<const char*>(data) + std::to_string(serialNumber));
    };
    static char added[] = "added ";
    static char removed[] = "removed ";
    getEventList(kEventListDeviceAdded)->setCallback(0, EventCallback{noteSerial, added});
    getEventList(kEventListDeviceRemoved)->setCallback(0, EventCallback{noteSerial, removed});
    auto update = [&source](uint32_t serialNumber, bool withOscilloscope) {
        source.onScan([=](DeviceList& list) {
            list.addItem(ObjectRef<AbstractDeviceListItem>(
                new device_test::FakeItem(serialNumber, withOscilloscope, !withOscilloscope)));
            return 0;
        });
        LstUpdate();
        // Seen at list level: the worker has taken the item into its picture of the list.
        ASSERT_TRUE(source.waitForCall("added " + std::to_string(serialNumber), kHangLimit));
    };
    auto remove = [&source](uint32_t serialNumber) {
        {
            Api::DeviceListUse list;
            std::lock_guard lock(list->mutex());
            for (std::size_t i = 0; i < list->items().size(); ++i) {
                if (list->items()[i]->serialNumber() == serialNumber) {
                    list->eraseItem(i);
                    break;
                }
            }
        }
        ASSERT_TRUE(source.waitForCall("removed " + std::to_string(serialNumber), kHangLimit));
    };

    update(7101, true);
    update(7102, false);
    remove(7102);
    remove(7101);
    // One more change, so that everything the removals cause has been recorded once it is seen.
    update(7103, false);
    ASSERT_TRUE(source.waitForScanCombinations(6, kHangLimit));

    std::vector<std::string> rescans;
    for (const std::string& call : source.calls()) {
        if (call == "scanCombinations" || call.starts_with("removed"))
            rescans.push_back(call);
    }
    const std::vector<std::string> expected = {
        "scanCombinations", "scanCombinations",                      // two additions
        "scanCombinations", "removed 7102",                          // no oscilloscope
        "scanCombinations", "removed 7101",     "scanCombinations",  // with an oscilloscope
        "scanCombinations",                                          // the last addition
    };
    EXPECT_EQ(rescans, expected);
}

}  // namespace
