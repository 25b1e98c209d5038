// The VK12 combined instrument over emulated VK1 and VK2 instruments found through the product
// table: after a block measurement each member's trigger position against the memory position the
// emulator logged for its trigger, for every cell of the correction table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "combinedtestsupport.h"
#include "combinedvk78support.h"
#include "discovery/devicelistitemusb.h"
#include "discovery/productlist.h"
#include "hardware/hardwareoscilloscopecombinedvk12.h"
#include "hardware/nearestindex.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace Marlix::Testing::vk12combined {
namespace {

using namespace Marlix::Testing::vk12;

constexpr double kRate = 10e6;
// Both models' memories at 12 bits wrap at a multiple of it.
constexpr std::uint64_t kMemoryWrap = 131072;

// The emulated instruments on their bus, their oscilloscopes opened as the device list does.
struct Served {
    explicit Served(const Emulator::Scenario& scenario) : served(scenario) {
        for (const auto& device : served.bus->devices()) {
            const ProductInfo* product = findProduct(productTable(), device->config().productId);
            items.emplace_back(new DeviceListItemSimpleDriver(served.bus->pathOf(*device), *product));
            members.push_back(items.back()->openOscilloscope(false));
        }
    }
    ~Served() {
        members.clear();
        items.clear();
    }

    // The emulator's record of each instrument's last trigger.
    std::vector<Emulator::BusTriggerRecord> lastTriggers() const {
        std::vector<Emulator::BusTriggerRecord> last;
        for (const auto& instrument : served.plugged) {
            std::vector<Emulator::BusTriggerRecord> log;
            if (const auto vk1 = std::dynamic_pointer_cast<Emulator::EmulatedVk1>(instrument))
                log = vk1->triggerLog();
            else if (const auto vk2 = std::dynamic_pointer_cast<Emulator::EmulatedVk2>(instrument))
                log = vk2->triggerLog();
            last.push_back(log.empty() ? Emulator::BusTriggerRecord{} : log.back());
        }
        return last;
    }

    ServedScenario served;
    std::vector<ObjectRef<DeviceListItemSimpleDriver>> items;
    AbstractHardwareOscilloscopeCombined::MemberList members;
};

struct CellCase {
    const char* name;
    std::vector<Emulator::Scenario> parts;
    uint32_t first;
    uint32_t second;
    bool fromOutside;
    // Samples each member's trigger position ends below its trigger in memory.
    std::vector<uint64_t> below;
};

// Block mode at 10 MHz, 1000 samples, a quarter before the trigger, DC on the range nearest 2 V at
// 12 bits; the master's first channel rising through the middle, unless the bus is driven from
// outside.
struct BlockSettings : CombinedTest::CombinedSettings {
    BlockSettings(const AbstractHardwareOscilloscopeCombined& combined, bool ownTrigger)
        : CombinedSettings(combined) {
        block.resolution = 12;
        block.sampleFrequency = kRate;
        block.recordLength = 1000;
        block.preSampleRatio = 0.25;
        block.triggerHoldOffCount = UINT64_MAX;
        block.triggerTimeOut = 10.0;
        std::size_t channel = 0;
        for (std::size_t m = 0; m < combined.getMembers().size(); ++m) {
            const OscilloscopeInfo& info = combined.getMembers()[m]->getOscilloscopeInfo();
            for (std::size_t c = 0; c < info.channels.size(); ++c, ++channel) {
                channels[channel].rangeIndex = nearestIndex(*info.channels[c]->ranges[0], 2.0);
                channels[channel].triggerLevels[0] = 0.5;
                channels[channel].triggerHystereses[0] = 0.05;
                channels[channel].triggerEnabled =
                    ownTrigger && c == 0 && static_cast<std::int32_t>(m) == combined.masterIndex();
            }
        }
    }
};

TEST(Vk12Combined, TriggerPositionsEndTheirPathsDelayBelowTheTriggerInMemory) {
    using Testing::shippedScenario;
    // At 10 MHz the VK2's own combined path stores a member triggered over the bus 2 samples late.
    const CellCase cases[] = {
        {"VK2 on its own, VK1 over the bus",
         {shippedScenario("vk1.ini"), shippedScenario("vk2.ini")}, kVk1First, kVk2First, false, {6, 0}},
        {"VK1 on its own, VK1 over the bus", {shippedScenario("vk1-pair-ext1.ini")}, kVk1First, kVk1Second, false, {1, 0}},
        {"VK1 on its own, VK2 over the bus",
         {shippedScenario("vk2.ini"), shippedScenario("vk1.ini")}, kVk2First, kVk1First, false, {4 + 2, 0}},
        {"VK2 on its own, VK2 over the bus",
         {shippedScenario("vk2.ini"), renumbered("vk2.ini", kVk2First, kVk2Second)}, kVk2First, kVk2Second, false,
         {9 + 2, 0}},
        {"both VK1 over the bus from outside: row VK1",
         {shippedScenario("vk1-pair-ext1.ini")}, kVk1First, kVk1Second, true, {1, 1}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        Served served(cabledPair(c.parts, c.first, c.second));
        ASSERT_EQ(served.members.size(), 2u);
        ASSERT_TRUE(served.members[0] && served.members[1]);
        const auto combined = createVK12Hardware(served.members);
        CombinedVK78Test::NotificationTally tally;
        combined->addListener(tally.listener());
        BlockSettings settings(*combined, !c.fromOutside);
        ASSERT_TRUE(combined->start(&settings.block, false));
        if (c.fromOutside) {
            const auto vk1 = std::dynamic_pointer_cast<Emulator::ScenarioVk1>(served.served.plugged.at(0));
            served.served.bus->cabling().busOf(c.first)->driveFromOutside(vk1->now() + 0.05);
        }
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (tally.dataReady.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(tally.dataReady.load(), 1) << "watchdog";

        const std::vector<Emulator::BusTriggerRecord> logged = served.lastTriggers();
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(logged[i].overBus, c.below[i] != 0);
            const std::uint64_t position = served.members[i]->getTriggerPosition();
            EXPECT_EQ((position + c.below[i]) % kMemoryWrap, logged[i].memoryPosition % kMemoryWrap);
        }
        combined->removeListener(tally.listener());
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk12combined
