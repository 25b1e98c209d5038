// The thread sanitizer's share of the chain trigger cases: a VK7 chain, a VK8 chain and a mixed one
// at 1 MHz, each record taken at once, by the master's time-out and by a forced trigger with the
// never-met trigger on each member in turn. Their trigger flags cross from the members' event threads
// to the caller's; the rates and kinds of the whole matrix add nothing to that.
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
#include "watchdog.h"

namespace chaintriggerthreads_test {
namespace {

using namespace chaintrigger;

struct Kind {
    const char* name;
    std::vector<uint32_t> serials;  // in chain order
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

class ChainTriggerFlags : public CombinedTrigger, public testing::WithParamInterface<Kind> {};

TEST_P(ChainTriggerFlags, EveryMembersRecordArrivesWholeAndAlignedWithoutAChannelFiring) {
    withWatchdog("chain trigger flags", std::chrono::seconds(1800), [this] {
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(GetParam().serials));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u);
        ASSERT_NO_FATAL_FAILURE(openCombined(combined));
        ASSERT_NO_FATAL_FAILURE(measureEachCase(1e6));
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChainTriggerFlags,
                         testing::Values(Kind{"TwoVk7", {27001, 27002}}, Kind{"TwoVk8", {25001, 25002}},
                                         Kind{"Vk8Vk7", {25001, 27001}}),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaintriggerthreads_test
