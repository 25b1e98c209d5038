// Every kind of combined instrument at 1 MHz, 10 MHz and the highest rate the members offer
// together, with the never-met trigger on each member in turn (see chaintriggercases.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chaintriggercases.h"
#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace chaintrigger_test {
namespace {

using namespace chaintrigger;

// Cabled VK7 and VK8 instruments --------------------------------------------------------------------

struct Kind {
    const char* name;
    // The members in chain order, cabled in that order.
    std::vector<uint32_t> serials;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// instead of as a dump of the struct's bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

// The parameter only chooses the instruments; the open scope, the served scenario and the
// measuring steps come from CombinedTrigger.
class ChainTrigger : public CombinedTrigger, public testing::WithParamInterface<Kind> {};

TEST_P(ChainTrigger, EveryMembersRecordArrivesWholeAndAlignedWithoutAChannelFiring) {
    // Each rate takes one record at once and two per member, so three members make 7 records a
    // rate and 21 over the three rates. A failed ASSERT leaves only this lambda.
    withWatchdog("chain trigger cases", std::chrono::seconds(3600), [this] {
        // At a time scale of 1 the members share emulated time.
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(GetParam().serials, 1.0));
        LibInit();
        // The combined item is looked up in the device list, so the list has to be updated before
        // combinedSerial() reads it; 0 means that it holds none.
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u);
        ASSERT_NO_FATAL_FAILURE(openCombined(combined));
        // The highest rate is read from the open scope, so this has to follow openCombined. The
        // list is built once, before the first case changes the rate.
        for (const double sampleFrequency : sampleFrequencies())
            ASSERT_NO_FATAL_FAILURE(measureEachCase(sampleFrequency));
    });
}

// The thousands of a serial number choose the model: 25001 is a VK8, 27002 a VK7. The mixed chains
// come in both orders, so that each model is the master in some of them.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChainTrigger,
    testing::Values(Kind{"TwoVk7", {27001, 27002}}, Kind{"ThreeVk7", {27001, 27002, 27003}},
                    Kind{"TwoVk8", {25001, 25002}}, Kind{"ThreeVk8", {25001, 25002, 25003}},
                    Kind{"Vk8Vk7", {25001, 27001}}, Kind{"Vk7Vk8", {27001, 25001}},
                    Kind{"Vk8Vk7Vk7", {25001, 27001, 27002}}, Kind{"Vk7Vk7Vk8", {27001, 27002, 25001}}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// VK1 and VK2 instruments joined at their "EXT 1" connectors ------------------------------------------

struct Pair {
    const char* name;
    // One file may hold both instruments, as for TwoVk1; otherwise there is one file per
    // instrument.
    std::vector<const char*> files;
    uint32_t first;
    uint32_t second;  // the master
};

void PrintTo(const Pair& pair, std::ostream* out) {
    *out << pair.name;
}

class Vk12Trigger : public CombinedTrigger, public testing::WithParamInterface<Pair> {};

TEST_P(Vk12Trigger, EveryMembersRecordArrivesWholeAndAlignedWithoutAChannelFiring) {
    withWatchdog("VK12 trigger cases", std::chrono::seconds(900), [this] {
        const Pair& pair = GetParam();
        std::vector<Emulator::Scenario> parts;
        for (const char* file : pair.files)
            parts.push_back(Marlix::Testing::shippedScenario(file));
        served = std::make_unique<ServedScenario>(
            Marlix::Testing::vk12::cabledPair(parts, pair.first, pair.second));
        LibInit();
        LstUpdate();
        // Unlike the cabled chains above, this pair is combined by an explicit call, which needs
        // both members open. The master comes last here, not first.
        const uint32_t handles[] = {LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, pair.first),
                                    LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, pair.second)};
        const uint32_t combined = LstCreateCombinedDevice(handles, 2);
        ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
        // The members' own handles are done with once the pair is combined; from here on the test
        // works through the combined serial number alone.
        for (const uint32_t handle : handles)
            ObjClose(handle);
        ASSERT_NO_FATAL_FAILURE(openCombined(combined));
        for (const double sampleFrequency : sampleFrequencies())
            ASSERT_NO_FATAL_FAILURE(measureEachCase(sampleFrequency));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Vk12Trigger,
    testing::Values(Pair{"TwoVk1", {"vk1-pair-ext1.ini"}, 13001, 13002},
                    Pair{"Vk1Vk2", {"vk1.ini", "vk2.ini"}, 13001, 15001},
                    Pair{"Vk2Vk2d", {"vk2.ini", "vk2d.ini"}, 15001, 20001}),
    [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaintrigger_test
