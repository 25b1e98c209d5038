// The VK7 scenarios as the library's discovery finds them, with the product table as shipped: the
// instrument is opened by its device factory, at once or after taking its firmware.
#include <gtest/gtest.h>

#include <chrono>

#include "base/librarythread.h"
#include "core/chainscan.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "emulator/scenario.h"
#include "emulator/vk7/scenariovk7.h"
#include "hardware/hardwareoscilloscopecombinedvk78.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "models/vk7discovered.h"
#include "models/vk7linkcheck.h"
#include "usb/discoverybench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

struct ShippedTableBench : DiscoveryBench {
    explicit ShippedTableBench(const char* scenarioFile) {
        for (std::size_t i = 0; i < kProductCount; ++i)
            table.usb[i] = *productTable()[i].usb;
        plugged = Emulator::applyScenario(*bus, shippedScenario(scenarioFile));
        if (plugged.size() == 1)
            vk7 = std::dynamic_pointer_cast<Emulator::ScenarioVk7>(plugged[0]);
    }

    std::vector<std::shared_ptr<Emulator::InstrumentBehind>> plugged;
    std::shared_ptr<Emulator::ScenarioVk7> vk7;
};

void expectWorkingVk7(ShippedTableBench& bench) {
    const auto& item = bench.only();
    EXPECT_EQ(item.name(), "Corvane VK7");
    EXPECT_EQ(item.productId(), 22u);
    EXPECT_EQ(item.serialNumber(), 27001u);
    EXPECT_EQ(item.errorCode(), 0);
    EXPECT_EQ(item.types(), 7u) << "oscilloscope, generator and I2C host";

    auto* scope = dynamic_cast<HardwareOscilloscopeVK7*>(item.oscilloscopeHardware().get());
    ASSERT_NE(scope, nullptr);
    const auto generator = bench.items().at(0)->openGenerator();
    auto* vk7Generator = dynamic_cast<HardwareGeneratorVK7*>(generator.get());
    ASSERT_NE(vk7Generator, nullptr);
    ASSERT_NE(bench.vk7, nullptr);
    EXPECT_TRUE(generatorKeepsItsClock(*scope, *vk7Generator, *bench.vk7)) << "linked";
}

TEST(Vk7Discovery, InstrumentWithFirmwareIsOpened) {
    withWatchdog("the vk7 scenario", 60s, [] {
        ShippedTableBench bench("vk7.ini");
        EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
        expectWorkingVk7(bench);
    });
}

TEST(Vk7Discovery, BlankInstrumentTakesItsFirmwareAndArrivesWorking) {
    withWatchdog("the blank vk7 scenario", 60s, [] {
        {
            ShippedTableBench bench("vk7-blank.ini");
            bench.startHotPlug();
            // 1 when the instrument comes back after the scan; 0 when its return reached the
            // discovery while the scan still built it, which then builds it again at once.
            EXPECT_LE(bench.discovery.scanUsbDevices(), 1);
            EXPECT_TRUE(waitForListed(bench.list, 1));
            expectWorkingVk7(bench);
        }
        // The blank instrument's transport may die on its own event thread, which is then handed
        // over rather than joined: it must have ended before the test does.
        EXPECT_EQ(joinLibraryThreads(30s), 0u);
    });
}

// The cabled pair's chain scan: the second VK7 is the master, and the first, an end of the chain,
// has its chain-end bits set while the master's are clear.
TEST(Vk7Discovery, ACabledPairIsCombinedWithTheSecondAsMaster) {
    withWatchdog("the cabled vk7 pair", 60s, [] {
        ShippedTableBench bench("vk7-chain-of-two.ini");
        ASSERT_EQ(bench.plugged.size(), 2u);
        EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
        ChainScan chains(bench.list);
        chains.updateCombinedDevices();

        const auto listed = bench.items();
        ASSERT_EQ(listed.size(), 3u);
        const auto* combined = dynamic_cast<const DeviceListItemCombinedOscilloscope*>(listed[2].get());
        ASSERT_NE(combined, nullptr);
        EXPECT_EQ(combined->serialNumber(), 10'027'001u);
        const auto* hardware = dynamic_cast<const HardwareOscilloscopeCombinedVK78*>(combined->oscilloscopeHardware().get());
        ASSERT_NE(hardware, nullptr);
        EXPECT_EQ(hardware->chainKind(), ChainKind::vk7);
        EXPECT_EQ(hardware->getMasterIndex(), 1);
        EXPECT_EQ(hardware->getMembers().at(1)->getDeviceInfo().serialNumber, 27002u);

        constexpr uint8_t kOutputPort = 2;
        constexpr uint16_t kChainEndBits = 0x0084;
        auto& first = dynamic_cast<Emulator::EmulatedVk7&>(*bench.plugged[0]);
        auto& second = dynamic_cast<Emulator::EmulatedVk7&>(*bench.plugged[1]);
        EXPECT_EQ(first.combiExpander().value(kOutputPort) & kChainEndBits, kChainEndBits);
        EXPECT_EQ(second.combiExpander().value(kOutputPort) & kChainEndBits, 0u);
    });
}

}  // namespace
}  // namespace Marlix::Testing
