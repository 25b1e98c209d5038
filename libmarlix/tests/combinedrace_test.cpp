// The combined oscilloscope under concurrency: members deliver their events on their own event
// threads while the caller starts, stops and reads, a member is unplugged, or the combined object
// dies on a member's thread.
#include "base/objectref.h"
#include "combinedtestsupport.h"
#include "stressrounds.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Marlix {
namespace {

using namespace CombinedTest;
using Fakes::EventDelivery;
using Fakes::FakeOscilloscope;

// Counts the combined object's notifications and lets the test wait for a count.
class NotificationCounter {
  public:
    // Can be entered from several members' threads at once, so the count changes under the mutex.
    // Ids of 10 and above are not counted.
    static void callback(void* self, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        auto* counter = static_cast<NotificationCounter*>(self);
        {
            std::lock_guard lock(counter->mutex_);
            if (eventId < counter->counts_.size()) {
                ++counter->counts_[eventId];
            }
        }
        // Notifies after the lock is released, so a woken waiter does not run straight into a
        // mutex that is still held.
        counter->changed_.notify_all();
    }

    // Returns false if the count is not reached within 30 seconds. The test is for at least this
    // count, so a surplus notification cannot make it hang; the exact number has to be checked
    // with count() afterwards.
    bool waitFor(std::uint32_t eventId, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return counts_[eventId] >= count; });
    }

    // An exact comparison holds only once waitForMembers() has returned, because before that a
    // surplus notification could still be on its way.
    int count(std::uint32_t eventId) {
        std::lock_guard lock(mutex_);
        return counts_[eventId];
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<int, 10> counts_{};
};

void scriptEvents(const std::vector<ObjectRef<FakeOscilloscope>>& members,
                  std::vector<std::uint32_t> events) {
    for (const auto& member : members) {
        // Changes a copy and sets it back, which keeps the other fields of the member's script.
        auto script = member->script();
        script.eventsAfterStart = events;
        member->setScript(script);
    }
}

bool waitForMembers(const std::vector<ObjectRef<FakeOscilloscope>>& members) {
    bool idle = true;
    for (const auto& member : members) {
        // The wait stands to the left of the && so that it runs for every member, even after an
        // earlier one has failed.
        idle = member->waitForEvents() && idle;
    }
    return idle;
}

TEST(CombinedRace, BlockModeGivesOneNotificationPerCompleteSet) {
    withWatchdog("block rounds", kHangLimit, [] {
        const auto members = makeMembers({50001, 50002, 50003}, 2, EventDelivery::ownThread);
        scriptEvents(members, {kHardwareEventTriggered, kHardwareEventDataReady});
        const auto combined = combine(members);
        NotificationCounter counter;
        combined->addListener(HardwareListener{&NotificationCounter::callback, &counter});
        CombinedSettings settings(*combined);
        std::vector<std::uint16_t> samples(64);
        // Three members with two channels each need six entries. Only the first channel gets a
        // buffer, the others pass null.
        void* buffers[6]{samples.data(), nullptr, nullptr, nullptr, nullptr, nullptr};
        const int rounds = stressRounds(200);
        // Counting from 1 makes the round number the total expected so far, since the counter is
        // never reset.
        for (int round = 1; round <= rounds; ++round) {
            ASSERT_TRUE(combined->start(&settings.block, false));
            // Read while the members' events are still on their way.
            combined->getData(buffers, 6, 0, 64);
            ASSERT_TRUE(counter.waitFor(kHardwareEventDataReady, round));
            EXPECT_TRUE(combined->stop());
            // By now the joined data ready is out, but surplus events could still follow. With
            // every member idle, three events of each kind must have given exactly one
            // notification per round.
            ASSERT_TRUE(waitForMembers(members));
            ASSERT_EQ(counter.count(kHardwareEventDataReady), round);
            ASSERT_EQ(counter.count(kHardwareEventTriggered), round);
        }
    });
}

TEST(CombinedRace, StreamModeJoinsOneBlockOfEveryMemberAndOneOverflow) {
    withWatchdog("stream rounds", kHangLimit, [] {
        const auto members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
        const auto combined = combine(members);
        NotificationCounter counter;
        combined->addListener(HardwareListener{&NotificationCounter::callback, &counter});
        CombinedSettings settings(*combined, kMeasureModeStream);
        const int rounds = stressRounds(50);
        constexpr int kBlocks = 5;
        int expected = 0;
        for (int round = 0; round < rounds; ++round) {
            ASSERT_TRUE(combined->start(&settings.block, false));
            // Each round raises five data-ready and five overflow events on both members. That
            // must give five joined data-ready notifications but a single overflow, so after three
            // rounds the totals are 15 and 3.
            for (int block = 0; block < kBlocks; ++block) {
                for (const auto& member : members) {
                    member->raiseDataReady();
                    member->raiseDataOverflow();
                }
            }
            expected += kBlocks;
            ASSERT_TRUE(counter.waitFor(kHardwareEventDataReady, expected));
            // Events left over from this round would otherwise arrive after the next start and be
            // counted towards its sets or its one overflow.
            ASSERT_TRUE(waitForMembers(members));
            combined->stop();
            ASSERT_EQ(counter.count(kHardwareEventDataReady), expected);
            ASSERT_EQ(counter.count(kHardwareEventDataOverflow), round + 1);
        }
    });
}

TEST(CombinedRace, MemberUnpluggedDuringDelivery) {
    withWatchdog("unplug during delivery", kHangLimit, [] {
        for (int round = 0; round < stressRounds(20); ++round) {
            // Each round unplugs a member, so each needs new members and a new combined object.
            const auto members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
            scriptEvents(members,
                         {kHardwareEventDataReady, kHardwareEventTriggered, kHardwareEventDataOverflow});
            const auto combined = combine(members);
            NotificationCounter counter;
            combined->addListener(HardwareListener{&NotificationCounter::callback, &counter});
            CombinedSettings settings(*combined);
            ASSERT_TRUE(combined->start(&settings.block, false));
            // Even rounds unplug the first member and odd rounds the second. A separate thread
            // lets the removal race with both the scripted events and the stop.
            std::thread unplug([&] { members[round % 2]->markRemoved(); });
            // The answer depends on who wins the race, so it is not checked.
            combined->stop();
            unplug.join();
            ASSERT_TRUE(waitForMembers(members));
            EXPECT_TRUE(combined->isRemoved());
            // The removal may come before or after the set is complete, so 0 and 1 are both valid;
            // one measurement can never give 2.
            EXPECT_LE(counter.count(kHardwareEventDataReady), 1);
        }
    });
}

// Holds the only reference to the combined object and drops it from the data-ready notification.
struct LastReference {
    ObjectRef<BaseCombined> combined;
    // Atomic because a member's event thread sets it and the test's thread reads it.
    std::atomic<bool> dropped{false};

    static void callback(void* self, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        auto* holder = static_cast<LastReference*>(self);
        if (eventId == kHardwareEventDataReady) {
            // The reference goes while the combined object's own notification is still on the
            // stack. The flag is set afterwards, so once it reads true the reference has been
            // dropped.
            holder->combined.exchange(nullptr);
            holder->dropped = true;
        }
    }
};

TEST(CombinedRace, LastReferenceDroppedOnAMembersEventThread) {
    withWatchdog("last reference on the event thread", kHangLimit, [] {
        for (int round = 0; round < stressRounds(20); ++round) {
            const auto members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
            LastReference holder;
            {
                auto combined = combine(members);
                combined->addListener(HardwareListener{&LastReference::callback, &holder});
                CombinedSettings settings(*combined);
                ASSERT_TRUE(combined->start(&settings.block, false));
                // Moving leaves the holder as the only owner when the scope closes. The listener,
                // settings and start come first because they need the local reference.
                holder.combined = std::move(combined);
            }
            // The second data ready to be delivered completes the set and drops the object on that
            // member's thread. The triggered events queued behind it may then find the combined
            // object already gone.
            members[0]->raiseDataReady();
            members[1]->raiseDataReady();
            members[1]->raiseTriggered();
            members[0]->raiseTriggered();
            ASSERT_TRUE(waitForMembers(members));
            EXPECT_TRUE(holder.dropped.load());
            for (const auto& member : members) {
                // The combined object must have undone its hold on each member when it died: its
                // listener removed, combi mode off, and only the reference in the test's own
                // vector left.
                EXPECT_EQ(member->listenerCount(), 0u);
                EXPECT_FALSE(member->combiMode());
                EXPECT_EQ(member->refCount(), 1);
            }
        }
    });
}

}  // namespace
}  // namespace Marlix
