// Members of a combination, each on the shared block measurement and the link as the emulated VK7
// and VK8 wire them, stepped in a fixed order: a forced trigger taken on the master takes the
// record of every member, however the members' own work interleaves with it. Every slave sees one
// edge that fires its channel trigger between the arming and the sample the force lands on; the
// force once answered true and then lost the record to that edge, found later, or to the master's
// own time-out, due before the slaves were armed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/combinationlink.h"
#include "sawtoothmemory.h"

using namespace Marlix::Emulator;

namespace {

using Marlix::Testing::sawtoothmemory::kLength;
using Marlix::Testing::sawtoothmemory::kRate;
using Marlix::Testing::sawtoothmemory::tenBits;

constexpr double kStart = 0.25;
constexpr uint64_t kFirstValid = 24;
constexpr uint64_t kPostSamples = 1000;
constexpr uint32_t kGranularity = 4;
// The one edge each slave sees, after the arming and before the memory has filled.
constexpr uint64_t kEdge = 1500;
// The master's time-out, due long before the force is asked.
constexpr uint64_t kTimeOut = 200;
// The edge's words lie some 0x4000 either side of the middle.
const WordTrigger kFiresAtTheEdge(WordTrigger::Kind::Rising, {0x6000, 0, 0xA000});
const WordTrigger kNeverMet(WordTrigger::Kind::Rising, {0x6000, 0, 0xFFFF});
const WordTrigger kOff(WordTrigger::Kind::Off, {});

class Seat : public CombinationMember {
  public:
    CombinationFamily family() const override { return CombinationFamily::vk7; }
    void joinCombination(const std::shared_ptr<CombinationLink>&) override {}
    void clockArrives(std::optional<double>) override {}
};

double secondsAt(uint64_t sample) {
    return kStart + static_cast<double>(sample) / kRate;
}

// One member's measurement on the link, wired as the emulated instruments wire theirs.
class Member {
  public:
    void start(const std::shared_ptr<CombinationLink>& link, const CombinationMember& seat, WordTrigger trigger,
               std::optional<uint64_t> timeOut) {
        port_ = portOn(link, seat);
        BlockPlan plan;
        plan.startTime = kStart;
        plan.sampleFrequency = kRate;
        plan.segmentLength = kLength;
        plan.firstValid = kFirstValid;
        plan.postSamples = kPostSamples;
        plan.timeOut = timeOut;
        BlockMemoryPlan memory;
        memory.stage = tenBits();
        memory.input.volts = [](int64_t sample) { return sample < static_cast<int64_t>(kEdge) ? -1.0 : 1.0; };
        memory.trigger = trigger;
        plan.memories.push_back(memory);
        port_->arm(kStart, secondsAt(kFirstValid));
        block_.start(plan);
    }

    void advance(uint64_t samples) {
        const double now = secondsAt(samples);
        for (const BlockStep& step : block_.advance(now, heard(), ownFrom(), upTo(), claim()))
            if (step.kind == BlockStep::Kind::Triggered)
                trigger_ = step.trigger;
        settleOwnTriggers(port_, kStart, kRate, block_.ownSettled());
    }

    bool force(uint64_t samples) {
        return block_.force(secondsAt(samples), heard(), ownFrom(), upTo(), claim(),
                            [this] { return claimForcedTrigger(port_, kStart); });
    }

    const std::optional<BlockTrigger>& trigger() const { return trigger_; }

  private:
    BlockAcquisition::ModelTriggers heard() const {
        return [this](uint64_t arm) -> std::optional<BlockTrigger> {
            const auto drive = port_->triggerFrom(kStart + (static_cast<double>(arm) - 0.5) / kRate);
            if (!drive)
                return std::nullopt;
            BlockTrigger heard;
            heard.sample = static_cast<uint64_t>(std::llround((drive->seconds - kStart) * kRate));
            heard.source = BlockTrigger::Source::Model;
            heard.heard = true;
            return heard;
        };
    }
    BlockAcquisition::OwnTriggersFrom ownFrom() const {
        return [this](uint64_t arm) { return ownTriggersFrom(port_, kStart, kRate, arm); };
    }
    BlockAcquisition::OwnTriggersUpTo upTo() const {
        return [this] { return othersSettledSample(port_, kStart, kRate); };
    }
    BlockAcquisition::ClaimOwn claim() const {
        return [this](uint64_t sample) { return claimOwnTrigger(port_, kStart, kRate, sample, kGranularity); };
    }

    std::optional<CombinationPort> port_;
    BlockAcquisition block_;
    std::optional<BlockTrigger> trigger_;
};

enum class Order {
    // The force comes before the slaves have armed; the master's time-out is for ever.
    ForceBeforeTheSlavesArm,
    // The same with the master's time-out due before the force is asked.
    ForceAfterTheMastersTimeOutInstant,
    // A slave has found its edge and waits for the master's scan to pass it when the force comes.
    ForceWhileASlaveWaitsForTheMastersScan,
};

struct ChainShape {
    const char* name;
    std::size_t members;
    std::size_t master;
};

}  // namespace

TEST(CombinationForce, AForceTakenTakesEveryMembersRecordWhateverTheOrderOfTheirWork) {
    const ChainShape kinds[] = {{"two, master first", 2, 0},
                          {"two, master last", 2, 1},
                          {"three, master in the middle", 3, 1},
                          {"three, master first", 3, 0},
                          {"three, master last", 3, 2}};
    const Order orders[] = {Order::ForceBeforeTheSlavesArm, Order::ForceAfterTheMastersTimeOutInstant,
                            Order::ForceWhileASlaveWaitsForTheMastersScan};
    for (const ChainShape& kind : kinds) {
        for (const Order order : orders) {
            SCOPED_TRACE(std::string(kind.name) + ", order " + std::to_string(static_cast<int>(order)));
            std::vector<std::shared_ptr<Seat>> seats;
            std::vector<std::shared_ptr<CombinationMember>> asMembers;
            for (std::size_t i = 0; i < kind.members; ++i) {
                seats.push_back(std::make_shared<Seat>());
                asMembers.push_back(seats.back());
            }
            const auto link = std::make_shared<CombinationLink>(asMembers);
            std::vector<Member> members(kind.members);
            Member& master = members[kind.master];
            const auto startSlaves = [&] {
                for (std::size_t i = 0; i < kind.members; ++i)
                    if (i != kind.master)
                        members[i].start(link, *seats[i], kFiresAtTheEdge, std::nullopt);
            };
            const auto advanceSlaves = [&](uint64_t samples) {
                for (std::size_t i = 0; i < kind.members; ++i)
                    if (i != kind.master)
                        members[i].advance(samples);
            };
            // The force is asked once the slaves' edge has passed on the clock.
            constexpr uint64_t kForceAt = 3000;
            switch (order) {
                case Order::ForceBeforeTheSlavesArm:
                case Order::ForceAfterTheMastersTimeOutInstant:
                    master.start(link, *seats[kind.master], kOff,
                                 order == Order::ForceBeforeTheSlavesArm ? std::nullopt
                                                                         : std::optional<uint64_t>(kTimeOut));
                    master.advance(kForceAt);
                    ASSERT_TRUE(master.force(kForceAt));
                    startSlaves();
                    break;
                case Order::ForceWhileASlaveWaitsForTheMastersScan:
                    master.start(link, *seats[kind.master], kNeverMet, std::nullopt);
                    startSlaves();
                    master.advance(kFirstValid + 100);
                    advanceSlaves(kForceAt);
                    ASSERT_TRUE(master.force(kForceAt));
                    break;
            }
            // Each in turn, twice over, then to the end of every record.
            for (const uint64_t samples : {kForceAt, kForceAt + 1, 3 * kLength}) {
                advanceSlaves(samples);
                master.advance(samples);
            }
            ASSERT_TRUE(master.trigger().has_value());
            EXPECT_EQ(master.trigger()->source, BlockTrigger::Source::Forced);
            EXPECT_GE(master.trigger()->sample, kFirstValid);
            for (std::size_t i = 0; i < kind.members; ++i) {
                if (i == kind.master)
                    continue;
                SCOPED_TRACE("member " + std::to_string(i));
                ASSERT_TRUE(members[i].trigger().has_value());
                EXPECT_TRUE(members[i].trigger()->heard);
                EXPECT_EQ(members[i].trigger()->sample, master.trigger()->sample);
            }
        }
    }
}
