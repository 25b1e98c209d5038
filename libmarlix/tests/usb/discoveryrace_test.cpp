// Scans racing arrivals and removals: whatever the order, once the notices are handled the list
// holds exactly the plugged instruments, one item each, and nothing outlives the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "usb/discoverybench.h"
#include "usb/usbinterfaceguids.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr int kDiscoveryRounds = 200;
// Each round draws two of these three with repeats allowed, so one instrument can be plugged and
// unplugged within the same round.
const char* const kSerials[] = {"27000101", "27000102", "27000103"};

// Lets paths be compared whatever their letter case. Equal paths collapse into one entry, so a
// caller that cares about duplicates must compare counts as well.
std::set<std::string> lowerPaths(std::vector<std::string> paths) {
    std::set<std::string> lowered;
    for (std::string& path : paths) {
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
        lowered.insert(path);
    }
    return lowered;
}

void buildOnArrival(void* discovery, uint32_t event, const uint8_t* /*classGuid*/, const char* path) {
    if (event != DBT_DEVICEARRIVAL)
        return;
    // An exception must not travel through the bus into the plugging thread; a failed build shows
    // up afterwards in the checks on the listed item.
    try {
        static_cast<UsbDiscovery*>(discovery)->addUsbDeviceByPath(path);
    } catch (const std::exception&) {
    }
}

// The arrival is built on the plugging thread while its notice is delivered, before plugging has
// returned: nothing may still be missing behind the path by then.
TEST(DiscoveryRace, InstrumentWorksAsSoonAsItsArrivalIsAnnounced) {
    census.reset();
    withWatchdog("build during the arrival notice", 120s, [] {
        DiscoveryBench bench(countingFx2);
        std::vector<void*> registrations;
        for (const InterfaceClassGuid& guid : usbInterfaceGuids)
            registrations.push_back(bench.bus->registerNotification(guid, buildOnArrival, &bench.discovery));
        bench.plug(Fx2Plug{});
        // Each registration holds a pointer to the bench's discovery, so it is withdrawn while the
        // bench still exists.
        for (void* registration : registrations)
            bench.bus->unregisterNotification(registration);

        EXPECT_EQ(bench.only().errorCode(), 0);
        EXPECT_TRUE(bench.only().hasType(kDeviceTypeGenerator));
        // No scan runs here, so the single transport can only come from the arrival's own build.
        EXPECT_EQ(census.transports.made, 1);
    });
}

TEST(DiscoveryRace, ScansWhileInstrumentsComeAndGo) {
    census.reset();
    withWatchdog("discovery race", 900s, [] {
        DiscoveryBench bench(countingFx2);
        bench.startHotPlug();
        // The fixed seed repeats the serials and pauses from run to run; how the threads
        // interleave still varies.
        std::mt19937 random(45);
        std::map<std::string, std::shared_ptr<Emulator::EmulatedDevice>> plugged;
        for (int round = 0; round < kDiscoveryRounds; ++round) {
            std::vector<std::string> changes;
            for (int i = 0; i < 2; ++i)
                changes.emplace_back(kSerials[random() % std::size(kSerials)]);
            std::atomic<bool> changing{true};
            std::thread scanner([&] {
                // Scans at least once, even if the changes finish first. The last scan may have
                // read the bus before the last change, which leaves the notices to settle the
                // difference.
                do {
                    bench.discovery.scanUsbDevices();
                } while (changing.load());
            });
            for (const std::string& serial : changes) {
                const auto found = plugged.find(serial);
                if (found == plugged.end()) {
                    plugged[serial] = bench.plug(Fx2Plug{.serial = serial});
                } else {
                    bench.bus->unplug(found->second);
                    plugged.erase(found);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            }
            changing = false;
            // Joined before the drain, since a running scan could still alter the list, and before
            // the first ASSERT, whose early return would destroy a joinable thread.
            scanner.join();
            ASSERT_TRUE(bench.drainNotices());

            std::vector<std::string> expected;
            for (const auto& [serial, device] : plugged)
                expected.push_back(bench.bus->pathOf(*device));
            std::vector<std::string> listed;
            for (const auto& item : bench.items()) {
                const auto& usbItem = dynamic_cast<const DeviceListItemSimpleDriver&>(*item);
                EXPECT_EQ(usbItem.errorCode(), 0) << "round " << round;
                listed.push_back(usbItem.path());
            }
            // Counts come first because the sets hide duplicates: two items for one path would
            // equal one expected path.
            ASSERT_EQ(listed.size(), expected.size()) << "round " << round;
            ASSERT_EQ(lowerPaths(listed), lowerPaths(expected)) << "round " << round;
        }
        bench.stopHotPlug();
        bench.list.removeAll();
        EXPECT_TRUE(census.waitAllDestroyed()) << census.transports.made << " transports, "
                                               << census.transports.destroyed << " destroyed";
        // With nothing made, zero equals zero and the wait above would pass without proving
        // anything.
        EXPECT_GT(census.transports.made, 0);
    });
}

}  // namespace
}  // namespace Marlix::Testing
