// The combined oscilloscope joins the events its members deliver on their own event threads into
// one per measurement, and its block-mode stop waits for the outstanding data-ready events only as
// long as they can still come.
#include "combinedtestsupport.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>

namespace Marlix {
namespace {

using namespace CombinedTest;
using Fakes::EventDelivery;
using Fakes::FakeOscilloscope;

// Runs a combined oscilloscope over fake members that each have their own event thread, and counts
// its notifications by event id. Every member made by build() has two channels, so member m
// carries the combined channels 2m and 2m+1.
class CombinedOscilloscopeEvents : public ::testing::Test {
  protected:
    // May be called again within one test: it replaces the members and the combined object, but
    // leaves counts as they are.
    void build(std::size_t memberCount) {
        std::vector<std::uint32_t> serials;
        for (std::size_t i = 0; i < memberCount; ++i) {
            serials.push_back(static_cast<std::uint32_t>(50001 + i));
        }
        members = makeMembers(serials, 2, EventDelivery::ownThread);
        combined = combine(members);
        combined->addListener(HardwareListener{&count, this});
    }

    // The flags are indexed by combined channel, so {false, true, true, false} enables the second
    // channel of member 0 and the first of member 1.
    bool start(std::uint32_t measureMode, const std::vector<bool>& enabled) {
        CombinedSettings settings(*combined, measureMode);
        for (std::size_t c = 0; c < enabled.size(); ++c) {
            settings.channels[c].enabled = enabled[c];
        }
        return combined->start(&settings.block, false);
    }

    // Raises the event on the member and waits until it has been delivered.
    void raise(std::size_t member, std::uint32_t eventId) {
        members[member]->raise(eventId);
        // A fatal assertion in a void helper ends only the helper; the test fails but carries on
        // with its next line.
        ASSERT_TRUE(members[member]->waitForEvents());
    }

    // Takes ids below 10 only, as nothing checks the index here, while count() drops larger ids.
    int notifications(std::uint32_t eventId) const { return counts[eventId].load(); }

    // Static because a listener is a plain function with a data pointer. It can run on several
    // members' threads at once, which is why the counters are atomic.
    static void count(void* self, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        if (eventId < 10) {
            ++static_cast<CombinedOscilloscopeEvents*>(self)->counts[eventId];
        }
    }

    std::vector<ObjectRef<FakeOscilloscope>> members;
    ObjectRef<BaseCombined> combined;
    std::array<std::atomic<int>, 10> counts{};
};

TEST_F(CombinedOscilloscopeEvents, BlockModeJoinsOneEventOfEveryMember) {
    for (const std::uint32_t eventId : {kHardwareEventDataReady, kHardwareEventTriggered}) {
        SCOPED_TRACE(eventId);
        // New objects for each event id, so that no half-joined set of the first pass reaches the
        // second.
        build(3);
        // The last member has no enabled channel and still counts.
        ASSERT_TRUE(start(kMeasureModeBlock, {true, true, false, true, false, false}));
        raise(0, eventId);
        // Two of three members have reported, among them the one without an enabled channel. The
        // set still lacks member 1, whose event then completes it.
        raise(2, eventId);
        EXPECT_EQ(notifications(eventId), 0);
        raise(1, eventId);
        EXPECT_EQ(notifications(eventId), 1);
        // The counters belong to the fixture and outlive the rebuild, so the next pass needs them
        // back at zero.
        counts[eventId] = 0;
    }
}

TEST_F(CombinedOscilloscopeEvents, StreamModeWaitsOnlyForParticipatingMembers) {
    build(2);
    ASSERT_TRUE(start(kMeasureModeStream, {true, false, false, false}));
    // Member 0 is the only participant, so each of its events is a complete set: two events, two
    // notifications. The event of member 1 further down adds none.
    raise(0, kHardwareEventDataReady);
    raise(0, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 2);
    raise(1, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 2);
    raise(0, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 3);
}

TEST_F(CombinedOscilloscopeEvents, StreamModeJoinsOneBlockOfEachParticipant) {
    build(2);
    ASSERT_TRUE(start(kMeasureModeStream, {false, true, true, false}));
    // Both blocks of member 0 are remembered, not merged into one. The first two events of member
    // 1 therefore each complete a set.
    raise(0, kHardwareEventDataReady);
    raise(0, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 0);
    raise(1, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 1);
    raise(1, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 2);
    // Member 0 has announced two blocks and this is the third of member 1, so it has no partner
    // and the count stays at 2.
    raise(1, kHardwareEventDataReady);
    EXPECT_EQ(notifications(kHardwareEventDataReady), 2);
}

TEST_F(CombinedOscilloscopeEvents, OneOverflowNotificationPerMeasurement) {
    build(2);
    ASSERT_TRUE(start(kMeasureModeStream, {true, true, true, true}));
    raise(0, kHardwareEventDataOverflow);
    raise(1, kHardwareEventDataOverflow);
    EXPECT_EQ(notifications(kHardwareEventDataOverflow), 1);
    // A new start arms the overflow notification again, whichever member reports it. The counter
    // runs on, so the second measurement brings it to 2.
    ASSERT_TRUE(start(kMeasureModeStream, {true, true, true, true}));
    raise(1, kHardwareEventDataOverflow);
    EXPECT_EQ(notifications(kHardwareEventDataOverflow), 2);
}

TEST_F(CombinedOscilloscopeEvents, SafeGroundErrorNamesTheCombinedChannel) {
    build(2);
    // The combined channels run from 0 to 3, so 99 remains only if the listener was never called
    // with this event.
    std::atomic<std::uint32_t> channel{99};
    // A second listener is needed because count() ignores the value that comes with an event.
    combined->addListener(
        HardwareListener{[](void* data, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
                             if (eventId == kHardwareEventSafeGroundError) {
                                 static_cast<std::atomic<std::uint32_t>*>(data)->store(value);
                             }
                         },
                         &channel});
    // The two channels of member 0 come first, so channel 1 of member 1 is combined channel 2 + 1
    // = 3.
    members[1]->raiseSafeGroundError(1);
    ASSERT_TRUE(members[1]->waitForEvents());
    EXPECT_EQ(channel.load(), 3u);
}

// A member whose measurement completed just before the stop answers true while its data-ready event
// is already counted: the stop must not wait for a count that has been passed.
TEST_F(CombinedOscilloscopeEvents, BlockStopReturnsAtOnceWhenTheEventsCameBeforeTheStop) {
    build(2);
    ASSERT_TRUE(start(kMeasureModeBlock, {true, true, true, true}));
    // Only member 0 reports, so the joined event is still incomplete when the stop begins.
    raise(0, kHardwareEventDataReady);
    withWatchdog("combined stop", std::chrono::seconds(30), [&] { EXPECT_TRUE(combined->stop()); });
}

// A member's stop may unplug it: the removal reaches the combined object and ends the wait.
class UnpluggedByStop final : public FakeOscilloscope {
  public:
    UnpluggedByStop() : FakeOscilloscope(2, EventDelivery::ownThread) {}
    // The removal happens inside the member's stop, while the combined stop is still under way.
    // The answer false alone would mean a completed measurement whose data ready may still come.
    bool stop() override {
        FakeOscilloscope::stop();
        markRemoved();
        return false;
    }
};

TEST_F(CombinedOscilloscopeEvents, BlockStopOfARemovedInstrumentReturnsFalse) {
    ObjectRef<FakeOscilloscope> unplugged(new UnpluggedByStop);
    // makeMembers() creates plain fakes, so this member needs its description and its own serial
    // number set by hand.
    Fakes::describeScope(*unplugged);
    unplugged->identity().serialNumber = 50002;
    members = {makeMember(MemberLayout{50001, 2, {}, "TST", ""}, EventDelivery::ownThread), unplugged};
    combined = combine(members);
    ASSERT_TRUE(start(kMeasureModeBlock, {true, true, true, true}));
    withWatchdog("combined stop", std::chrono::seconds(30), [&] { EXPECT_FALSE(combined->stop()); });
    EXPECT_TRUE(combined->isRemoved());
}

TEST_F(CombinedOscilloscopeEvents, RemovedMemberMarksTheCombinedInstrumentRemoved) {
    build(3);
    EXPECT_FALSE(combined->isRemoved());
    // No wait follows, so the removal must have reached the combined object by the time
    // markRemoved() returns. One member of three is enough, and the others stay unaffected.
    members[2]->markRemoved();
    EXPECT_TRUE(combined->isRemoved());
    EXPECT_FALSE(members[0]->isRemoved());
}

}  // namespace
}  // namespace Marlix
