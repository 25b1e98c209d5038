// A combined measurement end to end: two cabled generic instruments combined by the routine, measured
// through the C interface on one chain clock.
#include <gtest/gtest.h>

#include <chrono>

#include "usbapi/acquisition/combinedbench.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

using CombinedChain = CombinedBench;

// The count of 3 is the two members plus the item that the fixture's combine() added to the list.
// The fixture has already opened the combined oscilloscope, and while it is open neither member
// may be opened on its own.
TEST_F(CombinedChain, TheCombinedItemStandsForItsMembers) {
    EXPECT_EQ(LstGetCount(), 3u);
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_SERIAL_NUMBER, kCombinedSerial), 2u);
    EXPECT_EQ(ScpGetChannelCount(handle), kCombinedChannels);
    for (const uint32_t member : {kFirstSerial, kMasterSerial})
        EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, member, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0) << member;
}

// Block measurements of 1000 samples, a quarter before the trigger, ended by each member's own
// trigger in turn and by a time-out of 0: both members hold the same ramp.
TEST_F(CombinedChain, BlockMeasurementsHoldTheSameCodesOnEveryMember) {
    struct Case {
        const char* what;
        double timeOut;
        // An empty trigger position means that member never triggers by itself. The two flags
        // below are the isCombiTriggered() values expected of members 0 and 1.
        std::optional<uint64_t> firstTrigger;
        std::optional<uint64_t> masterTrigger;
        bool firstThroughCombination;
        bool masterThroughCombination;
    };
    // In the second case the master's own trigger at 5000 lies far beyond the 750 samples that
    // follow the slave's at 700, so the master can only be ended through the combination. Both 600
    // and 700 leave room for the 250 pre-samples.
    const std::vector<Case> cases{
        {"the master triggers", -1, std::nullopt, 600, true, false},
        {"the slave triggers", -1, 700, 5000, false, true},
        {"both at once", 0, std::nullopt, std::nullopt, false, false},
    };
    withWatchdog("combined block measurements", 120s, [&] {
        // Channels 0 and 4 belong to different members, so comparing them compares the two
        // instruments.
        enableChannels({0, 4});
        setBlock(1000, 0.25);
        int rounds = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ScpSetTriggerTimeOut(handle, c.timeOut);
            c.firstTrigger ? first->triggerAt(*c.firstTrigger) : first->triggerNever();
            c.masterTrigger ? master->triggerAt(*c.masterTrigger) : master->triggerNever();
            ASSERT_NE(ScpStart(handle), 0);
            ++rounds;
            // No clock is running in this test: the chain advances only by this step, which has to
            // follow the start.
            ASSERT_TRUE(chain->step());
            // The counters are never reset between cases, hence the comparison with the running
            // round number. The wait accepts more than expected so that the exact checks below can
            // report a duplicate.
            ASSERT_TRUE(waitUntil([&] { return notifications.dataReady.load() >= rounds && notifications.triggered.load() >= rounds; }, 60s));
            EXPECT_NE(ScpIsDataReady(handle), 0);
            EXPECT_EQ(notifications.dataReady.load(), rounds);
            EXPECT_EQ(notifications.triggered.load(), rounds);
            EXPECT_EQ(ScpGetValidPreSampleCount(handle), 250u);
            const auto codes = readChannels0And4(1000);
            EXPECT_EQ(codes[0], codes[1]);
            EXPECT_TRUE(isRamp(codes[0]));
            EXPECT_EQ(combinedHardware->getMembers()[0]->isCombiTriggered(), c.firstThroughCombination);
            EXPECT_EQ(combinedHardware->getMembers()[1]->isCombiTriggered(), c.masterThroughCombination);
        }
    });
    // A failed ASSERT leaves only the lambda, so these totals are checked even then. They also
    // catch a notification that came after the last round's checks.
    EXPECT_EQ(notifications.dataReady.load(), 3);
    EXPECT_EQ(notifications.triggered.load(), 3);
}

TEST_F(CombinedChain, StreamBlocksOfBothMembersArriveTogether) {
    withWatchdog("combined stream", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        // The length actually set is used from here on, as it may differ from the one requested.
        const uint64_t length = ScpSetRecordLength(handle, 1000);
        ASSERT_GT(length, 0u);
        ASSERT_NE(ScpStart(handle), 0);
        std::optional<uint16_t> next;
        for (int block = 1; block <= 3; ++block) {
            // One member's block alone completes nothing.
            ASSERT_TRUE(chain->step());
            ASSERT_TRUE(waitUntil([&] { return notifications.dataReady.load() >= block; }, 60s));
            const auto codes = readChannels0And4(length);
            EXPECT_EQ(codes[0], codes[1]);
            EXPECT_TRUE(isRamp(codes[0]));
            if (next) {
                EXPECT_EQ(codes[0].front(), *next);
            }
            // The next block must continue without a gap: after codes 1000 to 1999 it starts at
            // 2000. The cast wraps 65535 to 0.
            next = static_cast<uint16_t>(codes[0].back() + 1);
        }
        EXPECT_NE(ScpStop(handle), 0);
        EXPECT_EQ(notifications.dataReady.load(), 3);
    });
}

TEST_F(CombinedChain, AMemberWithoutChannelsHoldsNoStreamBlockBack) {
    withWatchdog("combined stream of one member", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        // Both channels are on the first member, so the master contributes no data. Waiting for it
        // would run into the time-out below.
        enableChannels({0, 1});
        const uint64_t length = ScpSetRecordLength(handle, 1000);
        ASSERT_NE(ScpStart(handle), 0);
        for (int block = 1; block <= 3; ++block) {
            ASSERT_TRUE(chain->step());
            ASSERT_TRUE(waitUntil([&] { return notifications.dataReady.load() >= block; }, 60s));
            std::vector<uint16_t> codes(length);
            void* buffers[1] = {codes.data()};
            EXPECT_EQ(ScpGetDataRaw(handle, buffers, 1, 0, length), length);
            EXPECT_TRUE(isRamp(codes));
        }
        EXPECT_NE(ScpStop(handle), 0);
    });
}

}  // namespace
}  // namespace Marlix::Testing
