// The stream sets of a combined oscilloscope: the members' rings, not their events, decide which
// blocks a set holds, so an event of a stopped stream never pairs blocks of different moments.
#include "hardware/combinedstreamsets.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix {
namespace {

using namespace std::chrono_literals;

// Each member's ring as block numbers; a read takes the oldest.
class Rings {
  public:
    explicit Rings(std::size_t members) : rings_(members), kept_(members), thrown_(members), misses_(members) {}

    // Only stores the block. The event is announced separately, so a test can let an event come
    // without its block or long before it.
    void fill(std::size_t member, int block) {
        std::lock_guard lock(mutex_);
        rings_[member].push_back(block);
    }
    // The returned function refers to this object, which must outlive it. It gives 0 for an empty
    // ring and 100 for a block, and files the block as kept or thrown away according to the flag.
    CombinedStreamSets::MemberRead reader() {
        return [this](std::size_t member, bool keep) -> std::uint32_t {
            std::lock_guard lock(mutex_);
            if (rings_[member].empty()) {
                // A counted miss tells a test on another thread that the read has reached the
                // empty ring.
                ++misses_[member];
                return 0;
            }
            (keep ? kept_ : thrown_)[member].push_back(rings_[member].front());
            rings_[member].pop_front();
            return 100;
        };
    }
    std::vector<int> kept(std::size_t member) {
        std::lock_guard lock(mutex_);
        return kept_[member];
    }
    std::vector<int> thrown(std::size_t member) {
        std::lock_guard lock(mutex_);
        return thrown_[member];
    }
    int misses(std::size_t member) {
        std::lock_guard lock(mutex_);
        return misses_[member];
    }

  private:
    std::mutex mutex_;
    std::vector<std::deque<int>> rings_;
    std::vector<std::vector<int>> kept_;
    std::vector<std::vector<int>> thrown_;
    std::vector<int> misses_;
};

class CombinedStreamSetsTest : public ::testing::Test {
  protected:
    // Fills block n of every member and announces it in member order; the sets completed.
    int fillAndAnnounce(int block) {
        // With both members level, only the announcement of member 1 completes a set, so the usual
        // result is 1.
        int completed = 0;
        for (std::size_t m = 0; m < 2; ++m) {
            rings.fill(m, block);
            completed += sets.announce(m) ? 1 : 0;
        }
        return completed;
    }

    // The sets hold no rings of their own; they reach the blocks only through the reader passed to
    // each readSet().
    CombinedStreamSets sets{2};
    Rings rings{2};
};

TEST_F(CombinedStreamSetsTest, ALateEventCompletesASetWhoseReadWaitsForTheBlock) {
    withWatchdog("read waiting for a block", 60s, [&] {
        sets.restart({true, true}, 1ms);
        EXPECT_FALSE(sets.announce(0)) << "an event of the stream before";
        rings.fill(1, 1);
        // Completes a set by events although ring 0 is empty: the event of member 0 had no block
        // behind it.
        ASSERT_TRUE(sets.announce(1));
        std::uint32_t read = 0;
        std::thread reader([&] { read = sets.readSet(2, rings.reader()); });
        // Fills ring 0 only after the read has found it empty, so the block surely arrives late.
        ASSERT_TRUE(waitUntil([&] { return rings.misses(0) > 0; }, 60s));
        rings.fill(0, 1);
        // The set with this block was already reported when member 1 announced, so counting the
        // event again would put every later set one block ahead.
        EXPECT_FALSE(sets.announce(0)) << "the block the read waits for completes nothing more";
        reader.join();
        EXPECT_EQ(read, 100u);
        // Later blocks must stay paired, each giving one notification and one full read. Equal
        // kept lists for both members show that no block slipped.
        for (int block = 2; block <= 4; ++block) {
            EXPECT_EQ(fillAndAnnounce(block), 1) << block;
            EXPECT_EQ(sets.readSet(2, rings.reader()), 100u);
        }
        EXPECT_EQ(rings.kept(0), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(rings.kept(1), (std::vector<int>{1, 2, 3, 4}));
    });
}

TEST_F(CombinedStreamSetsTest, AReadThatGivesUpThrowsTheLateBlockAway) {
    sets.restart({true, true}, 1ms);
    EXPECT_FALSE(sets.announce(0));
    rings.fill(1, 1);
    ASSERT_TRUE(sets.announce(1));
    {
        // On the thread that delivers member 0's events, its next block cannot come during the read.
        const CombinedStreamSets::Delivery delivery(sets, 0);
        // The result is 0, yet block 1 of member 1 has been taken and kept, which leaves block 1
        // of member 0 without a partner.
        EXPECT_EQ(sets.readSet(2, rings.reader()), 0u);
    }
    rings.fill(0, 1);
    EXPECT_FALSE(sets.announce(0)) << "the partner of a block already handed out";
    EXPECT_EQ(fillAndAnnounce(2), 1);
    // Member 0 now has blocks 1 and 2 in its ring. The read throws away block 1, which is owed
    // from the failed read, and pairs block 2 with block 2.
    EXPECT_EQ(sets.readSet(2, rings.reader()), 100u);
    EXPECT_EQ(rings.thrown(0), (std::vector<int>{1}));
    EXPECT_EQ(rings.kept(0), (std::vector<int>{2}));
    EXPECT_EQ(rings.kept(1), (std::vector<int>{1, 2}));
}

TEST_F(CombinedStreamSetsTest, AReadThatTookNothingLeavesItsSetToCome) {
    sets.restart({true, true}, 1ms);
    EXPECT_FALSE(sets.announce(0));
    ASSERT_TRUE(sets.announce(1)) << "both events of the stream before";
    // With the stream ended, the read below does not wait for blocks and returns with nothing
    // taken from either ring.
    sets.end();
    EXPECT_EQ(sets.readSet(2, rings.reader()), 0u);
    // Unlike a read that took one member's block, the empty read gives its set back, so block 1
    // completes a set again although one was reported before.
    EXPECT_EQ(fillAndAnnounce(1), 1) << "the first set of blocks is still reported";
    EXPECT_EQ(sets.readSet(2, rings.reader()), 100u);
    EXPECT_EQ(rings.kept(0), (std::vector<int>{1}));
    EXPECT_EQ(rings.kept(1), (std::vector<int>{1}));
}

TEST_F(CombinedStreamSetsTest, AMemberTheBuffersDoNotReachThrowsItsBlockAwayBeforeItsNextRead) {
    sets.restart({true, true}, 1ms);
    EXPECT_EQ(fillAndAnnounce(1), 1);
    // The buffers reach only member 0, so block 1 of member 1 stays in its ring. The next read of
    // both members discards it first and then keeps block 2.
    EXPECT_EQ(sets.readSet(1, rings.reader()), 100u);
    EXPECT_EQ(fillAndAnnounce(2), 1);
    EXPECT_EQ(sets.readSet(2, rings.reader()), 100u);
    EXPECT_EQ(rings.kept(0), (std::vector<int>{1, 2}));
    EXPECT_EQ(rings.thrown(1), (std::vector<int>{1}));
    EXPECT_EQ(rings.kept(1), (std::vector<int>{2}));
}

TEST_F(CombinedStreamSetsTest, MembersThatDoNotTakePartAreReadAsTheyAre) {
    sets.restart({false, true}, 1ms);
    rings.fill(1, 1);
    // Member 1 is the only participant, so its event alone completes a set.
    EXPECT_TRUE(sets.announce(1));
    EXPECT_FALSE(sets.participates(0));
    EXPECT_EQ(sets.readSet(2, rings.reader()), 0u) << "member 0 has no block and is not waited for";
    // Exactly one miss shows that member 0 was asked once and not polled. The block of member 1 is
    // kept even though the read returns 0.
    EXPECT_EQ(rings.misses(0), 1);
    EXPECT_EQ(rings.kept(1), (std::vector<int>{1}));
}

// A read waiting for a block gives up when the stream ends or starts again; the new stream counts
// its sets from the start.
TEST(CombinedStreamSetsRelease, EndAndRestartEndAWaitingRead) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "end");
        CombinedStreamSets sets{2};
        Rings rings{2};
        withWatchdog("released read", 60s, [&] {
            // Blocks so slow that only the release ends the wait.
            sets.restart({true, true}, 1h);
            EXPECT_FALSE(sets.announce(0));
            rings.fill(1, 1);
            ASSERT_TRUE(sets.announce(1));
            // Starts at 1 so that the 0 checked below can only come from the read.
            std::uint32_t read = 1;
            std::thread reader([&] { read = sets.readSet(2, rings.reader()); });
            ASSERT_TRUE(waitUntil([&] { return rings.misses(0) > 0; }, 60s));
            if (restart) {
                sets.restart({true, true}, 1ms);
            } else {
                sets.end();
            }
            // If the read were not released, it would sit out the one-hour block time and the
            // watchdog would step in after 60 seconds.
            reader.join();
            EXPECT_EQ(read, 0u);
            if (restart) {
                // The old stream had one event from each member. Had those counts survived the
                // restart, these two announcements would not give false and then true.
                EXPECT_FALSE(sets.announce(0));
                EXPECT_TRUE(sets.announce(1));
            }
        });
    }
}

}  // namespace
}  // namespace Marlix
