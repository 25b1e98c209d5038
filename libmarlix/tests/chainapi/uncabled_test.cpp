// Instruments with combination lines are combined only where a cable joins them: side by side
// without one, each stays an instrument of its own that opens; the same pair with a cable becomes
// one combined instrument, whose members then count as open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulatedscenario.h"
#include "emulator/cabling.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "watchdog.h"

namespace uncabled_test {
namespace {

using Marlix::Testing::ServedScenario;
using Marlix::Testing::shippedScenario;
namespace Emulator = Marlix::Emulator;

// One entry of the device list, copied out so that the checks can go over the list without asking
// the library again. The product id tells a combined item from a single instrument; the serial
// number addresses the item in later calls.
struct Listed {
    uint32_t productId = 0;
    uint32_t serialNumber = 0;
};

// Reads the list by index up to its current count, so it shows what the last LstUpdate found; call
// it after that.
std::vector<Listed> listed() {
    std::vector<Listed> items;
    for (uint32_t i = 0; i < LstGetCount(); ++i)
        items.push_back({LstDevGetProductId(MARLIX_IDKIND_INDEX, i), LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, i)});
    return items;
}

// The parameter is the file name of a shipped scenario holding two instruments.
class UncabledPair : public modelapi::ScenarioApi, public testing::WithParamInterface<const char*> {};

TEST_P(UncabledPair, NoCombinedItemAndBothOpen) {
    withWatchdog("uncabled pair", std::chrono::seconds(120), [this] {
        // The scenario is served before LibInit and LstUpdate, so that the listing already meets
        // the emulated pair.
        served = std::make_unique<ServedScenario>(shippedScenario(GetParam()));
        LibInit();
        LstUpdate();
        const std::vector<Listed> items = listed();
        ASSERT_EQ(items.size(), 2u);
        // Handles are kept until both opens are done: the second instrument has to open while the
        // first is still held.
        std::vector<uint32_t> handles;
        for (const Listed& item : items) {
            EXPECT_NE(item.productId, PRODUCT_ID_COMBINED);
            EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, item.serialNumber, MARLIX_DEVICETYPE_OSCILLOSCOPE), 1)
                << item.serialNumber;
            const uint32_t scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, item.serialNumber);
            EXPECT_NE(scope, 0u) << item.serialNumber << ": " << LibGetLastStatusStr();
            handles.push_back(scope);
        }
        // A failed open has left a 0 here, already reported above, and there is nothing to close
        // for it.
        for (const uint32_t scope : handles)
            if (scope != 0)
                ObjClose(scope);
        LibExit();
    });
}

TEST_P(UncabledPair, ACableCombinesThem) {
    withWatchdog("cabled pair", std::chrono::seconds(120), [this] {
        Emulator::Scenario scenario = shippedScenario(GetParam());
        ASSERT_EQ(scenario.instruments.size(), 2u);
        const uint32_t first = scenario.instruments[0].eeprom->serialNumber;
        const uint32_t second = scenario.instruments[1].eeprom->serialNumber;
        // The only difference from the scenario of the test above. Each end of the cable names its
        // instrument by serial number.
        scenario.cables.push_back(Emulator::Cable{{first, 1}, {second, 0}});
        served = std::make_unique<ServedScenario>(scenario);
        LibInit();
        LstUpdate();
        const std::vector<Listed> items = listed();
        // The two members stay listed beside their combined item.
        ASSERT_EQ(items.size(), 3u);
        uint32_t combined = 0;
        for (const Listed& item : items) {
            // Nothing has been opened here, yet the members must already refuse to open on their
            // own.
            if (item.productId == PRODUCT_ID_COMBINED)
                combined = item.serialNumber;
            else
                EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, item.serialNumber, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0)
                    << item.serialNumber;
        }
        ASSERT_NE(combined, 0u);
        uint32_t members[2] = {};
        EXPECT_EQ(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, combined, members, 2), 2u);
        // Smaller with smaller and larger with larger, so the members may be reported in either
        // order.
        EXPECT_EQ(std::min(members[0], members[1]), std::min(first, second));
        EXPECT_EQ(std::max(members[0], members[1]), std::max(first, second));
        LibExit();
    });
}

INSTANTIATE_TEST_SUITE_P(Pairs, UncabledPair, testing::Values("vk7-pair.ini", "vk8-pair.ini", "vk7-vk8-pair.ini"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name: "vk7-vk8-pair.ini" loses its extension and
                             // becomes "vk7_vk8_pair".
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace uncabled_test
