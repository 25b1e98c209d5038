// A block-mode stop of a combined oscilloscope does not wait for a data-ready event that a member's
// stop has not seen pass: a member's stop returns only once the data ready of a measurement that
// completed before it has passed, so one still missing then never comes. The stop ends the
// measurement itself; a combined instrument marked removed answers false.
#include "combinedtestsupport.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Marlix {
namespace {

using namespace CombinedTest;
using Fakes::EventDelivery;

// The wait this replaced lasted a second.
constexpr auto kWellBeforeASecond = std::chrono::milliseconds(900);

TEST(CombinedOscilloscopeStopSlow, MissingDataReadyOfACompletedMemberIsNotAwaited) {
    const auto members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
    auto script = members[1]->script();
    script.stopResult = false;
    members[1]->setScript(script);
    const auto combined = combine(members);
    CombinedSettings settings(*combined);
    ASSERT_TRUE(combined->start(&settings.block, false));

    withWatchdog("combined stop", std::chrono::seconds(60), [&] {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_TRUE(combined->stop());
        EXPECT_LT(std::chrono::steady_clock::now() - begin, kWellBeforeASecond);
    });
}

TEST(CombinedOscilloscopeStopSlow, RemovedInstrumentAnswersFalse) {
    const auto members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
    auto script = members[0]->script();
    script.stopResult = false;
    members[0]->setScript(script);
    const auto combined = combine(members);
    CombinedSettings settings(*combined);
    ASSERT_TRUE(combined->start(&settings.block, false));
    members[1]->markRemoved();
    ASSERT_TRUE(combined->isRemoved());

    withWatchdog("combined stop", std::chrono::seconds(60), [&] { EXPECT_FALSE(combined->stop()); });
}

}  // namespace
}  // namespace Marlix
