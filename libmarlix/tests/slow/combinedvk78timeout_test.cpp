// A synchronisation measurement whose data ready never comes gives up after its one-second bound:
// the combined instrument is stopped and the start fails.
#include "base/exceptions.h"
#include "combinedvk78support.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Marlix {
namespace {

using namespace CombinedVK78Test;

// Starts a chain of three members once while they still answer, then silences their sync answers
// and starts it again, so that the second start meets the missing data ready. The exception is
// caught inside the watchdog, and the members' logs and sync signals are checked after it.
TEST(CombinedVK78SyncSlow, MissingDataReadyEndsTheSynchronisationAfterAboutOneSecond) {
    const auto members = makeChain({ChainFamily::vk8, ChainFamily::vk8, ChainFamily::vk8});
    const auto combined = combineChain(members);
    ChainSettings settings(*combined, {0, 2, 4});
    ASSERT_TRUE(combined->start(&settings.block, false));
    // Clearing the logs here makes the count of one stop() below cover the second start alone.
    for (const auto& member : members) {
        member->answerSync = false;
        member->log().clear();
    }

    withWatchdog("synchronisation time-out", std::chrono::seconds(60), [&] {
        const auto begin = std::chrono::steady_clock::now();
        try {
            combined->start(&settings.block, false);
            // Records the failure without leaving the body, so the elapsed time is still checked.
            ADD_FAILURE() << "no exception";
        } catch (const ECombiSyncMeasurementFailed& error) {
            EXPECT_STREQ(error.what(), "Sync measurement timeout!!!");
        }
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        EXPECT_LT(elapsed, std::chrono::seconds(5));
    });
    for (const auto& member : members) {
        EXPECT_EQ(member->log().count("stop()"), 1u);
        EXPECT_FALSE(member->syncSignal());
    }
    EXPECT_FALSE(combined->syncOffsetsValid());
}

}  // namespace
}  // namespace Marlix
