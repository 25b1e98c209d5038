// A block-mode stop of a combined oscilloscope whose member never sends the data-ready event it
// promised gives up after its one-second bound instead of waiting for ever, and ends the
// measurement itself.
#include "combinedtestsupport.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Marlix {
namespace {

using namespace CombinedTest;
using Fakes::EventDelivery;

TEST(CombinedOscilloscopeStopSlow, MissingDataReadyEndsTheWaitAfterAboutOneSecond) {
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
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        EXPECT_LT(elapsed, std::chrono::seconds(5));
    });
}

TEST(CombinedOscilloscopeStopSlow, RemovalDuringTheWaitEndsItBeforeTheBound) {
    const auto members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
    auto script = members[0]->script();
    script.stopResult = false;
    members[0]->setScript(script);
    const auto combined = combine(members);
    CombinedSettings settings(*combined);
    ASSERT_TRUE(combined->start(&settings.block, false));

    withWatchdog("combined stop", std::chrono::seconds(60), [&] {
        std::thread unplug([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            members[1]->markRemoved();
        });
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_FALSE(combined->stop());
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        unplug.join();
        EXPECT_TRUE(combined->isRemoved());
        EXPECT_LT(elapsed, std::chrono::milliseconds(900));
    });
}

}  // namespace
}  // namespace Marlix
