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
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 200;
const char* const kSerials[] = {"27000101", "27000102", "27000103"};

std::set<std::string> lowerPaths(std::vector<std::string> paths) {
    std::set<std::string> lowered;
    for (std::string& path : paths) {
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
        lowered.insert(path);
    }
    return lowered;
}

TEST(DiscoveryRace, ScansWhileInstrumentsComeAndGo) {
    census.reset();
    withWatchdog("discovery race", 900s, [] {
        DiscoveryBench bench(countingFx2);
        bench.startHotPlug();
        std::mt19937 random(45);
        std::map<std::string, std::shared_ptr<Emulator::EmulatedDevice>> plugged;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::string> changes;
            for (int i = 0; i < 2; ++i)
                changes.emplace_back(kSerials[random() % std::size(kSerials)]);
            std::atomic<bool> changing{true};
            std::thread scanner([&] {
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
            ASSERT_EQ(listed.size(), expected.size()) << "round " << round;
            ASSERT_EQ(lowerPaths(listed), lowerPaths(expected)) << "round " << round;
        }
        bench.stopHotPlug();
        bench.list.removeAll();
        EXPECT_TRUE(census.waitAllDestroyed()) << census.transports.made << " transports, "
                                               << census.transports.destroyed << " destroyed";
        EXPECT_GT(census.transports.made, 0);
    });
}

}  // namespace
}  // namespace Marlix::Testing
