// Cables between "EXT 1" connectors: the trigger bus they make of the instruments they reach, apart
// from the chains of the combination lines, in the bench's cabling and in scenario files, and the
// delays a drive takes from one model's path into another's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/bus.h"
#include "emulator/cabling.h"
#include "emulator/scenario.h"
#include "emulator/triggerbus.h"
#include "emulator/vk1/vk1instrument.h"
#include "sawtoothmemory.h"

namespace Marlix::Testing::triggerbus {
namespace {

using namespace Marlix::Emulator;

class ListeningMember final : public TriggerBusMember {
  public:
    void joinBus(const std::shared_ptr<TriggerBus>& bus) override { heard = bus; }
    std::shared_ptr<TriggerBus> heard;
};

CableEnd ext1(uint32_t serialNumber) {
    return CableEnd{serialNumber, 0, Connector::ext1};
}

TEST(TriggerBusCabling, Ext1CablesJoinEveryMemberTheyReachIntoOneBusAndNoChain) {
    Cabling cabling;
    auto a = std::make_shared<ListeningMember>();
    auto b = std::make_shared<ListeningMember>();
    auto c = std::make_shared<ListeningMember>();
    cabling.attachBusMember(13001, a);
    cabling.attachBusMember(13002, b);
    cabling.attachBusMember(15001, c);
    EXPECT_TRUE(cabling.lay(Cable{ext1(13001), ext1(13002)}));
    EXPECT_TRUE(cabling.lay(Cable{ext1(15001), ext1(13001)})) << "a connector takes more than one cable";
    EXPECT_FALSE(cabling.lay(Cable{ext1(13002), ext1(13001)})) << "the same cable the other way round";
    EXPECT_FALSE(cabling.lay(Cable{ext1(13002), CableEnd{15001, 0}})) << "a line is no \"EXT 1\" connector";

    ASSERT_NE(a->heard, nullptr);
    EXPECT_EQ(a->heard, b->heard);
    EXPECT_EQ(a->heard, c->heard);
    EXPECT_EQ(a->heard->members().size(), 3u);
    EXPECT_EQ(cabling.busOf(15001), a->heard);
    EXPECT_EQ(cabling.chainOf(13001), nullptr);

    EXPECT_TRUE(cabling.cut(Cable{ext1(13001), ext1(15001)}));
    EXPECT_EQ(c->heard, nullptr);
    ASSERT_NE(a->heard, nullptr);
    EXPECT_EQ(a->heard->members().size(), 2u);
    cabling.detachBusMember(13002);
    EXPECT_EQ(a->heard, nullptr);
    EXPECT_EQ(b->heard, nullptr);
}

TEST(TriggerBusDelays, ADriveReachesEveryOtherMemberAfterTheOutputAndInputDelaysOfTheirPaths) {
    constexpr double kPeriod = 1e-6;
    ListeningMember vk1;
    ListeningMember vk2;
    ListeningMember listener;
    TriggerBus bus({});
    EXPECT_EQ(bus.triggerFrom(listener, BusModel::vk1, 0.0, kPeriod), std::nullopt);

    struct Case {
        BusModel from;
        BusModel into;
        int periods;
    };
    const Case cases[] = {{BusModel::vk1, BusModel::vk1, 1},
                          {BusModel::vk1, BusModel::vk2, 4},
                          {BusModel::vk2, BusModel::vk1, 6},
                          {BusModel::vk2, BusModel::vk2, 9}};
    double at = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periods);
        const ListeningMember& driver = c.from == BusModel::vk1 ? vk1 : vk2;
        bus.drive(driver, c.from, at, kPeriod);
        const std::optional<double> heard = bus.triggerFrom(listener, c.into, at, kPeriod);
        ASSERT_TRUE(heard);
        EXPECT_NEAR((*heard - at) / kPeriod, c.periods, 1e-6);
        EXPECT_EQ(bus.triggerFrom(listener, c.into, *heard + kPeriod, kPeriod), std::nullopt) << "armed after it came";
        EXPECT_EQ(bus.triggerFrom(driver, c.into, at, kPeriod), std::nullopt) << "the driver hears not its own drive";
        at += 1.0;
    }
    bus.driveFromOutside(at);
    EXPECT_EQ(bus.triggerFrom(vk1, BusModel::vk1, at, kPeriod), at);
    EXPECT_NEAR(bus.triggerFrom(vk2, BusModel::vk2, at, kPeriod).value_or(0.0), at + 3 * kPeriod, 1e-12);
}

TEST(TriggerBusHold, TheBusIsLetGoWhereTheLastMemberIsArmed) {
    auto a = std::make_shared<ListeningMember>();
    auto b = std::make_shared<ListeningMember>();
    TriggerBus bus({a, b});
    bus.arm(*a, 1.0);
    EXPECT_EQ(bus.letGoAt(1.0), std::nullopt) << "the other member holds it";
    bus.arm(*b, 1.5);
    EXPECT_EQ(bus.letGoAt(1.0), 1.5);
    EXPECT_EQ(bus.letGoAt(1.6), std::nullopt) << "an arming after it waits for the next";
    bus.disarm(*a);
    bus.arm(*a, 2.0);
    EXPECT_EQ(bus.letGoAt(2.0), 2.0) << "the other is still armed";
    bus.disarm(*b);
    bus.disarm(*a);
    bus.arm(*a, 3.0);
    EXPECT_EQ(bus.letGoAt(3.0), std::nullopt) << "a member whose measurement ended holds it again";
}

TEST(TriggerBusHold, OnlyAMemberInCombinedModeWaitsForTheBusToBeLetGo) {
    constexpr double kHertz = 1e6;
    auto a = std::make_shared<ListeningMember>();
    auto b = std::make_shared<ListeningMember>();
    const auto bus = std::make_shared<TriggerBus>(std::vector<std::shared_ptr<TriggerBusMember>>{a, b});
    TriggerBusPort alone(*a, BusModel::vk1);
    alone.join(bus);
    alone.arm({1.0, kHertz, false, false, 0, 0});
    EXPECT_EQ(alone.ownTriggersFrom(5), 5u);

    TriggerBusPort first(*a, BusModel::vk1);
    TriggerBusPort second(*b, BusModel::vk2);
    first.join(bus);
    second.join(bus);
    first.arm({2.0, kHertz, true, true, 0, 0});
    EXPECT_EQ(first.ownTriggersFrom(0), std::nullopt);
    // Armed 10 samples after its start, which lies 100 samples after the first's.
    second.arm({2.0 + 100 / kHertz, kHertz, true, true, 0, 10});
    EXPECT_EQ(first.ownTriggersFrom(0), 110u);
    EXPECT_EQ(first.ownTriggersFrom(200), 200u);
    EXPECT_EQ(second.ownTriggersFrom(10), 10u);
}

// A member's block measurement on the bus in combined mode, driven by hand as an emulated VK1 or
// VK2 drives its own: one channel that holds inside its window from an emulated second on, at 1 MHz.
class HandMember {
  public:
    explicit HandMember(BusModel model)
        : owner_(std::make_shared<ListeningMember>()), port_(*owner_, model) {}

    std::shared_ptr<ListeningMember> owner() const { return owner_; }

    void start(const std::shared_ptr<TriggerBus>& bus, double setUp, std::optional<uint64_t> timeOut,
               std::optional<double> channelFrom) {
        using namespace sawtoothmemory;
        port_.join(bus);
        BlockPlan plan;
        plan.startTime = port_.arm({setUp, kRate, true, true, 0, 0});
        plan.sampleFrequency = kRate;
        plan.segmentLength = 1000;
        plan.postSamples = 500;
        plan.timeOut = timeOut;
        BlockMemoryPlan memory;
        memory.stage = tenBits();
        memory.input.volts = [start = plan.startTime, channelFrom](int64_t sample) {
            const double seconds = start + static_cast<double>(sample) / kRate;
            return channelFrom && seconds > *channelFrom - 0.5 / kRate ? 0.0 : -1.9;
        };
        memory.trigger = WordTrigger(channelFrom ? WordTrigger::Kind::Inside : WordTrigger::Kind::Off,
                                     {0x4000, 0xFFFF, 0});
        plan.memories.push_back(memory);
        block_.start(plan);
    }

    void advance(double now) {
        for (const BlockStep& step : block_.advance(now, model(), ownFrom(), upTo())) {
            if (step.kind != BlockStep::Kind::Triggered)
                continue;
            port_.triggered(step.trigger, step.trigger.heard, step.trigger.sample);
            trigger = step.trigger;
        }
        port_.settle(settledOwnTriggers(block_, now));
    }

    bool force(double now) {
        const double at = port_.forceComing(now);
        const bool taken = block_.force(at, model(), ownFrom(), upTo());
        port_.forceDone();
        port_.settle(settledOwnTriggers(block_, at));
        return taken;
    }

    double startTime() const { return block_.plan().startTime; }

    std::optional<BlockTrigger> trigger;

  private:
    BlockAcquisition::ModelTriggers model() {
        return [this](uint64_t arm) { return port_.trigger(arm, 0); };
    }
    BlockAcquisition::OwnTriggersFrom ownFrom() {
        return [this](uint64_t arm) { return port_.ownTriggersFrom(arm); };
    }
    BlockAcquisition::OwnTriggersUpTo upTo() {
        return [this] { return port_.othersSettled(); };
    }

    std::shared_ptr<ListeningMember> owner_;
    TriggerBusPort port_;
    BlockAcquisition block_;
};

// The first member (a VK1) armed before the master (a VK2), which lets the bus go; the first
// member works out its samples ahead of the master. Where the first member's channel holds on the
// sample where the master's time-out or force comes, the tie goes as on one instrument: a force
// taken wins it, the time-out loses it; two triggers of one kind both take. A trigger of the other
// member that comes later, also before the winner's drive reaches it over the bus, takes nothing:
// the record's flags name one trigger, and the members' records lie on one instant. So also where
// the master's trigger is found by a later force's search and goes out only with its next step,
// after the other member has worked out its samples past it.
TEST(TriggerBusTies, TheFirstOwnTriggerTakesTheRecordAndATieGoesAsOnOneInstrument) {
    using sawtoothmemory::kRate;
    struct Case {
        const char* name;
        std::optional<uint64_t> timeOut;   // the master's in samples; the other member's where it is 0
        std::optional<int64_t> forcedAt;   // the master's force, in samples from the bus's let-go
        std::optional<int64_t> channelAt;  // the first member's channel holds from there on
        std::optional<int64_t> forcedAgainAt;  // a second force of the master's, in the same samples
        bool masterLags;  // the first member works out its samples before the master's next step
        BlockTrigger::Source firstSource;
        BlockTrigger::Source masterSource;
        bool firstOverBus;
        bool masterOverBus;
    };
    using Source = BlockTrigger::Source;
    const Case cases[] = {
        {"a force asked before the arming where the channel holds", std::nullopt, -5, 0, std::nullopt, false,
         Source::Model, Source::Forced, true, false},
        {"a time-out of 0 where the channel holds", 0, std::nullopt, 0, std::nullopt, false, Source::Channel,
         Source::Model, false, true},
        {"a time-out of 0 on both", 0, std::nullopt, std::nullopt, std::nullopt, false, Source::TimedOut,
         Source::TimedOut, false, false},
        {"a channel after the force, before its drive arrives", std::nullopt, 10, 12, std::nullopt, false,
         Source::Model, Source::Forced, true, false},
        {"a channel after the master's time-out, before its drive arrives", 10, std::nullopt, 12, std::nullopt,
         false, Source::Model, Source::TimedOut, true, false},
        {"a channel after a force whose trigger a second force found, before it went out", std::nullopt, 10,
         30, 20, true, Source::Model, Source::Forced, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandMember first(BusModel::vk1);
        HandMember master(BusModel::vk2);
        const auto bus = std::make_shared<TriggerBus>(
            std::vector<std::shared_ptr<TriggerBusMember>>{first.owner(), master.owner()});
        const double letGo = 1.0 + 37 / kRate;
        const auto at = [letGo](int64_t samples) { return letGo + static_cast<double>(samples) / kRate; };
        first.start(bus, 1.0, c.timeOut == 0u ? c.timeOut : std::nullopt,
                    c.channelAt ? std::optional<double>(at(*c.channelAt)) : std::nullopt);
        master.start(bus, letGo, c.timeOut, std::nullopt);
        ASSERT_NEAR(master.startTime(), letGo, 1e-12);
        first.advance(at(50));
        if (c.forcedAt) {
            EXPECT_TRUE(master.force(at(*c.forcedAt)));
        }
        if (c.forcedAgainAt) {
            EXPECT_FALSE(master.force(at(*c.forcedAgainAt))) << "the first force's trigger is found";
        }
        for (const double now : {at(50), at(2000)}) {
            if (!c.masterLags)
                master.advance(now);
            first.advance(now);
            if (c.masterLags)
                master.advance(now);
        }
        ASSERT_TRUE(first.trigger.has_value());
        ASSERT_TRUE(master.trigger.has_value());
        EXPECT_EQ(first.trigger->source, c.firstSource);
        EXPECT_EQ(first.trigger->heard, c.firstOverBus);
        EXPECT_EQ(master.trigger->source, c.masterSource);
        EXPECT_EQ(master.trigger->heard, c.masterOverBus);
    }
}

TEST(TriggerBusScenario, Ext1CablesOfAFileJoinItsInstrumentsIntoOneBus) {
    std::string error;
    const auto scenario = loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/vk1-pair-ext1.ini", error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->cables.size(), 1u);
    EXPECT_EQ(scenario->cables[0], (Cable{ext1(13001), ext1(13002)}));

    Bus bus;
    const auto plugged = applyScenario(bus, *scenario);
    ASSERT_EQ(plugged.size(), 2u);
    const auto first = std::dynamic_pointer_cast<EmulatedVk1>(plugged[0]);
    const auto second = std::dynamic_pointer_cast<EmulatedVk1>(plugged[1]);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->bus(), nullptr);
    EXPECT_EQ(first->bus(), second->bus());
    EXPECT_EQ(bus.cabling().chainOf(13001), nullptr);
}

TEST(TriggerBusScenario, AFileRefusesACableFromALineToAnExt1ConnectorAndACableTwice) {
    const std::string instruments =
        "[Instrument A]\nProductId=0x09\nEepromSerialNumber=13001\nModel=VK1\n"
        "[Instrument B]\nProductId=0x09\nEepromSerialNumber=13002\nModel=VK1\n";
    std::string error;
    EXPECT_FALSE(parseScenario(instruments + "[Cable X]\nFrom=13001\nFromLine=EXT 1\nTo=13002\nToLine=0\n", error));
    EXPECT_NE(error.find("EXT 1"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(parseScenario(instruments + "[Cable X]\nFrom=13001\nFromLine=EXT 2\nTo=13002\nToLine=EXT 1\n", error));
    EXPECT_NE(error.find("FromLine"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(parseScenario(instruments + "[Cable X]\nFrom=13001\nFromLine=EXT 1\nTo=13002\nToLine=EXT 1\n"
                                             "[Cable Y]\nFrom=13002\nFromLine=EXT 1\nTo=13001\nToLine=EXT 1\n",
                               error));
    EXPECT_NE(error.find("[Cable Y]"), std::string::npos) << error;
    const auto anyCase = parseScenario(instruments + "[Cable X]\nFrom=13001\nFromLine=ext 1\nTo=13002\nToLine=EXT 1\n", error);
    ASSERT_TRUE(anyCase) << error;
    EXPECT_EQ(anyCase->cables.at(0).from.connector, Connector::ext1);
}

}  // namespace
}  // namespace Marlix::Testing::triggerbus
