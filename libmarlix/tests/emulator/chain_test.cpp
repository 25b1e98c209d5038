// Generic instruments joined by cables: the combination's registers and set-up fields, the time-out,
// one chain clock and one trigger for master and slave, and the cables of the bus and of scenarios.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/chain.h"
#include "emulator/genericinstrument.h"
#include "emulator/scenario.h"
#include "platform/driverioctl.h"

using namespace Marlix;
using namespace Marlix::Emulator;

namespace {

using Bytes = std::vector<uint8_t>;
using ChainCodes = std::vector<uint16_t>;

// Drives generic instruments through whole measurements, alone and cabled into chains, and checks
// their registers, events and stored samples. Cables laid on a bus's cabling make the attached
// instruments members of one chain. Each member is then set up on its own, but the chain's step
// moves them on together once the master has been set up too. Sinks record what each instrument
// hands out, so that master and slave can be compared. The last tests read cables from scenario
// text and lay them on a bus.
constexpr uint32_t kSlaveSerial = 27001;
constexpr uint32_t kMasterSerial = 27002;
const Cable kCable{{kSlaveSerial, 1}, {kMasterSerial, 0}};

// The events and stream blocks an instrument handed its controller.
struct Heard {
    // Both sinks keep a pointer to this object, so it must stay at its address for as long as the
    // instrument may call them.
    explicit Heard(InstrumentBehind& instrument) {
        instrument.setEventSink([this](std::span<const uint8_t> raised) {
            std::lock_guard lock(mutex);
            events.insert(events.end(), raised.begin(), raised.end());
        });
        instrument.setStreamSink([this](std::span<const uint8_t> block) {
            std::lock_guard lock(mutex);
            blocks.emplace_back(block.begin(), block.end());
            return true;
        });
    }
    // Returns a copy made under the lock, so the caller can compare it while the sink may still
    // add events.
    Bytes eventsHeard() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    Bytes events;
    std::vector<Bytes> blocks;
};

// Reads count samples of channel 0 from sample first on. Each is two bytes, low byte first: 0x1A,
// 0x01 gives 282. After a failed read the codes are zeros, since the buffer starts out cleared.
ChainCodes read(GenericInstrument& instrument, uint32_t first, uint32_t count) {
    Bytes bytes(2 * std::size_t{count});
    EXPECT_TRUE(instrument.readSamples(0, first, 2, bytes));
    ChainCodes codes;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        codes.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return codes;
}

// Reads 1 when the last trigger came over a cable from another member, and 0 when it was the
// instrument's own or none has come yet.
uint8_t combiFlag(GenericInstrument& instrument) {
    Bytes flag(1);
    EXPECT_TRUE(instrument.readRegisters(Generic::kCombiTriggeredRegister, flag));
    return flag[0];
}

bool setCombination(GenericInstrument& instrument, bool on) {
    const Bytes mode{static_cast<uint8_t>(on ? 1 : 0)};
    return instrument.writeRegisters(Generic::kCombinationModeRegister, mode);
}

// Two generic instruments with the chain ramp on channel 0, taking cables on a bus, in combination.
struct Pair {
    // The instruments and their listeners are made by the member initialisers before this body
    // runs, so nothing handed out from here on is missed.
    Pair() {
        for (auto* instrument : {slave.get(), master.get()}) {
            // The ramp gives 7 plus the sample number of the chain clock, so a code tells at which
            // instant it was taken: sample 275 reads 282. Equal codes on both members mean equal
            // instants.
            instrument->setSource(0, std::make_shared<RampSource>(7));
            EXPECT_TRUE(setCombination(*instrument, true));
        }
        bus.cabling().attach(kSlaveSerial, slave);
        bus.cabling().attach(kMasterSerial, master);
        EXPECT_TRUE(bus.cabling().lay(kCable));
    }
    // A block of 100 samples, 25 before the trigger, at 1 MHz.
    static Bytes block(uint16_t distance, double timeOut = -1.0) {
        // The first argument chooses a block rather than a stream, and the mask 0b0001 turns on
        // channel 0 alone. A negative time-out waits for ever. Distance 0 makes the instrument the
        // master, 1 a slave one cable away from it.
        return Generic::setUpPacket(false, 0b0001, 100, 25, 1e6, timeOut, distance);
    }

    Bus bus;
    std::shared_ptr<GenericInstrument> slave = std::make_shared<GenericInstrument>("VK7", 4096);
    std::shared_ptr<GenericInstrument> master = std::make_shared<GenericInstrument>("VK7", 4096);
    // Declared after the instruments because members are initialised in the order of declaration,
    // and these dereference them.
    Heard slaveHeard{*slave};
    Heard masterHeard{*master};
};

TEST(GenericInstrument, OnlyTheCombinationModeAndTheSyncSignalAreWritable) {
    GenericInstrument instrument;
    EXPECT_TRUE(setCombination(instrument, true));
    EXPECT_TRUE(setCombination(instrument, false));
    EXPECT_TRUE(instrument.writeRegisters(Generic::kCombiSyncRegister, Bytes{1}));
    EXPECT_FALSE(instrument.writeRegisters(Generic::kFamilyRegister, Bytes{8}));
    EXPECT_FALSE(instrument.writeRegisters(Generic::kTriggerPositionRegister, Bytes{1}));
    // One byte is accepted at this register, two are not: the length of a write counts as well as
    // its address.
    EXPECT_FALSE(instrument.writeRegisters(Generic::kCombinationModeRegister, Bytes{1, 0}));
    EXPECT_FALSE(instrument.setUp(Bytes(Generic::kSetUpSize - 10, 0))) << "the packet without its new fields";
    EXPECT_EQ(combiFlag(instrument), 0);
}

TEST(GenericInstrument, TheTimeOutOfTheSetUpTriggersBesidesTheTriggerItself) {
    struct Case {
        const char* what;
        double timeOut;
        std::optional<uint64_t> triggerAt;
        std::optional<uint64_t> expected;  // nothing: waits
    };
    // First valid position 10 and 40 pre-samples: armed at 50; 1 ms at 1 MHz is 1000 samples.
    const std::vector<Case> cases{
        {"at once", 0.0, 5000, 50},
        {"after the time-out", 1e-3, 5000, 1050},
        {"the trigger before the time-out", 1e-3, 700, 700},
        {"for ever, with a trigger", -1.0, 5000, 5000},
        {"for ever, without one", -1.0, std::nullopt, std::nullopt},
        {"a time-out without a trigger", 2e-3, std::nullopt, 2050},
    };
    for (const Case& c : cases) {
        // A new instrument for each case, so that no trigger position or pending set-up is carried
        // over.
        GenericInstrument instrument;
        instrument.setFirstValidPosition(10);
        if (c.triggerAt)
            instrument.triggerAt(*c.triggerAt);
        else
            instrument.triggerNever();
        // The instrument is armed at 10 + 40 = 50, when the pre-samples are full. The time-out
        // counts from there: 2 ms at 1 MHz is 2000 samples, which gives 2050. The earlier of
        // time-out and trigger wins, so 700 comes before 1050.
        ASSERT_TRUE(instrument.setUp(Generic::setUpPacket(false, 0b0001, 100, 40, 1e6, c.timeOut)));
        EXPECT_EQ(instrument.step(), c.expected.has_value()) << c.what;
        if (c.expected)
            EXPECT_EQ(instrument.lastTriggerPosition(), *c.expected) << c.what;
        else
            EXPECT_FALSE(instrument.secondsToNextStep().has_value()) << c.what;
    }
}

TEST(Chain, TheMasterTriggersTheSlaveAtTheSameSampleOfTheChainClock) {
    Pair pair;
    const auto chain = pair.bus.cabling().chainOf(kMasterSerial);
    ASSERT_NE(chain, nullptr);
    // Both serial numbers lead to the same chain object, not to two equal ones, so either can be
    // used to step it.
    EXPECT_EQ(chain, pair.bus.cabling().chainOf(kSlaveSerial));

    // The slave has no trigger of its own, so whatever triggers it must have come over the cable.
    pair.slave->triggerNever();
    pair.master->triggerAt(300);
    // The slave is set up first so that it already waits when the master's set-up starts the clock
    // they share.
    ASSERT_TRUE(pair.slave->setUp(Pair::block(1)));
    EXPECT_FALSE(chain->step()) << "the slave waits for the master's clock";
    EXPECT_FALSE(pair.slave->step()) << "the chain moves its members on, not their own step";
    ASSERT_TRUE(pair.master->setUp(Pair::block(0)));
    ASSERT_TRUE(chain->step());

    // The order counts: the trigger is reported before the data, and each exactly once.
    const Bytes blockEvents{IO_EVENT_TRIGGERED, IO_EVENT_DATA_READY};
    EXPECT_EQ(pair.slaveHeard.eventsHeard(), blockEvents);
    EXPECT_EQ(pair.masterHeard.eventsHeard(), blockEvents);
    EXPECT_EQ(combiFlag(*pair.slave), 1);
    EXPECT_EQ(combiFlag(*pair.master), 0);
    // No cable delay is set here, so the trigger reaches the slave at the very sample at which the
    // master has it.
    EXPECT_EQ(pair.slave->lastTriggerChainSample(), 300u);
    EXPECT_EQ(pair.master->lastTriggerChainSample(), 300u);
    EXPECT_EQ(pair.slave->lastTriggerPosition(), pair.master->lastTriggerPosition());
    // Sample 275 is the first of the block, 25 before the trigger at 300, and the ramp gives 7 +
    // 275 = 282 there.
    EXPECT_EQ(read(*pair.slave, 275, 3), (ChainCodes{282, 283, 284}));
    EXPECT_EQ(read(*pair.master, 275, 3), (ChainCodes{282, 283, 284}));
    // Both blocks are complete, and a chain with nothing left to measure does not move.
    EXPECT_FALSE(chain->step());
}

// A slave can trigger its master too: 200 comes before 900, so the master's flag is set and the
// slave's is not.
TEST(Chain, TheFirstOwnTriggerWinsWhicheverMemberItIs) {
    Pair pair;
    const auto chain = pair.bus.cabling().chainOf(kSlaveSerial);
    ASSERT_NE(chain, nullptr);
    pair.slave->triggerAt(200);
    pair.master->triggerAt(900);
    ASSERT_TRUE(pair.slave->setUp(Pair::block(1)));
    ASSERT_TRUE(pair.master->setUp(Pair::block(0)));
    ASSERT_TRUE(chain->step());
    EXPECT_EQ(combiFlag(*pair.slave), 0);
    EXPECT_EQ(combiFlag(*pair.master), 1);
    EXPECT_EQ(pair.master->lastTriggerPosition(), 200u);

    // The slave's time-out fires at once, at its pre-samples, and triggers the master.
    pair.master->triggerNever();
    pair.slave->triggerNever();
    // A time-out of 0 fires as soon as the pre-samples are full, here at sample 25.
    ASSERT_TRUE(pair.slave->setUp(Pair::block(1, 0.0)));
    EXPECT_FALSE(chain->step()) << "the master's last measurement has ended: the slave waits for its start";
    ASSERT_TRUE(pair.master->setUp(Pair::block(0)));
    ASSERT_TRUE(chain->step());
    // The first measurement ended at 200 + 75 = 275, yet this trigger is at 25: the chain's
    // samples are counted anew from the master's next set-up.
    EXPECT_EQ(pair.master->lastTriggerChainSample(), 25u);
    EXPECT_EQ(pair.slave->lastTriggerChainSample(), 25u);
    // A time-out counts as the slave's own trigger, so it goes over the cable like any other.
    EXPECT_EQ(combiFlag(*pair.master), 1);
}

TEST(Chain, ACutCableLeavesTheSlaveWaitingOnItsOwn) {
    Pair pair;
    pair.slave->triggerNever();
    pair.master->triggerAt(300);
    ASSERT_TRUE(pair.bus.cabling().cut(kCable));
    EXPECT_FALSE(pair.bus.cabling().cut(kCable)) << "cut already";
    EXPECT_EQ(pair.bus.cabling().chainOf(kSlaveSerial), nullptr);
    ASSERT_TRUE(pair.slave->setUp(Pair::block(1)));
    ASSERT_TRUE(pair.master->setUp(Pair::block(0)));
    // Outside a chain an instrument's own step moves it on again, which it refuses to do while it
    // is a member.
    EXPECT_TRUE(pair.master->step());
    EXPECT_FALSE(pair.slave->step());
    EXPECT_TRUE(pair.slave->isPending());
    EXPECT_TRUE(pair.slaveHeard.eventsHeard().empty());
    EXPECT_EQ(combiFlag(*pair.master), 0);
}

TEST(Chain, StreamingMembersWriteTheirBlocksTogether) {
    Pair pair;
    ASSERT_TRUE(pair.slave->setUp(Generic::setUpPacket(true, 0b0001, 4, 0, 1e6, -1.0, 1)));
    const auto chain = pair.bus.cabling().chainOf(kSlaveSerial);
    ASSERT_NE(chain, nullptr);
    // A stream waits for the master just as a block does: the slave alone writes nothing.
    EXPECT_FALSE(chain->step());
    ASSERT_TRUE(pair.master->setUp(Generic::setUpPacket(true, 0b0001, 4, 0, 1e6, -1.0, 0)));
    ASSERT_TRUE(chain->step());
    ASSERT_TRUE(chain->step());
    // Each step writes one block of four samples, two bytes each with the low byte first. The ramp
    // goes on from 10 to 11 across the blocks, so no sample is lost or repeated between them.
    const std::vector<Bytes> blocks{{7, 0, 8, 0, 9, 0, 10, 0}, {11, 0, 12, 0, 13, 0, 14, 0}};
    EXPECT_EQ(pair.slaveHeard.blocks, blocks);
    EXPECT_EQ(pair.masterHeard.blocks, blocks);
}

// A block the chain made before a stop or a new set-up is not written when its turn comes: it would
// land in the ring of the next stream.
TEST(Chain, ABlockOfAnEndedStreamIsNotWritten) {
    for (const bool setUpAgain : {false, true}) {
        SCOPED_TRACE(setUpAgain ? "set up again" : "stopped");
        Pair pair;
        const auto chain = pair.bus.cabling().chainOf(kSlaveSerial);
        ASSERT_NE(chain, nullptr);
        const Bytes stream = Generic::setUpPacket(true, 0b0001, 4, 0, 1e6, -1.0, 0);
        ASSERT_TRUE(pair.master->setUp(stream));
        // Making a block and writing it are separate calls, which the test uses to end the stream
        // in between. The view notes the generation of the stream that is running now.
        const auto view = pair.master->chainView(*chain, chain->clock().epoch);
        ASSERT_TRUE(view);
        const auto block = pair.master->streamOnChain(*view);
        ASSERT_TRUE(block);
        ASSERT_TRUE(setUpAgain ? pair.master->setUp(stream) : pair.master->stop());
        // The block is handed over with the generation noted before the stream ended, and must
        // leave neither a block nor an event behind.
        pair.master->deliverStreamBlock(view->generation, *block);
        EXPECT_TRUE(pair.masterHeard.blocks.empty());
        EXPECT_TRUE(pair.masterHeard.eventsHeard().empty());
    }
}

TEST(Cabling, ALineTakesOneCableBetweenTwoInstruments) {
    Cabling cabling;
    EXPECT_FALSE(cabling.lay(Cable{{1, 2}, {2, 0}})) << "line 2";
    EXPECT_FALSE(cabling.lay(Cable{{1, 0}, {1, 1}})) << "one instrument";
    EXPECT_TRUE(cabling.lay(Cable{{1, 0}, {2, 1}}));
    EXPECT_FALSE(cabling.lay(Cable{{3, 0}, {2, 1}})) << "a line already taken";
    // Instrument 2 now holds two cables, one on each of its lines; the limit is one cable to a
    // line, not to an instrument.
    EXPECT_TRUE(cabling.lay(Cable{{3, 0}, {2, 0}}));
    EXPECT_TRUE(cabling.cut(Cable{{2, 1}, {1, 0}})) << "either way round";
    // Cutting by the swapped ends took away the first cable only.
    EXPECT_EQ(cabling.cables(), (std::vector<Cable>{{{3, 0}, {2, 0}}}));

    // A chain forms from the instruments attached: three in one over two cables.
    std::vector<std::shared_ptr<GenericInstrument>> instruments;
    for (uint32_t serial = 1; serial <= 3; ++serial) {
        instruments.push_back(std::make_shared<GenericInstrument>());
        cabling.attach(serial, instruments.back());
    }
    // Instrument 1 lost its only cable above, and an instrument without a cabled neighbour has no
    // chain.
    EXPECT_EQ(cabling.chainOf(1), nullptr);
    // The row is now 1-3-2, with instrument 3 in the middle holding both cables.
    EXPECT_TRUE(cabling.lay(Cable{{1, 0}, {3, 1}}));
    ASSERT_NE(cabling.chainOf(1), nullptr);
    EXPECT_EQ(cabling.chainOf(1)->members().size(), 3u);
    // Taking out the middle one leaves 1 and 2 without a neighbour, so neither keeps a chain.
    cabling.detach(3);
    EXPECT_EQ(cabling.chainOf(1), nullptr);
    EXPECT_EQ(cabling.chainOf(2), nullptr);
}

// The cable sections below name the instruments by EepromSerialNumber, such as 27001, and not by
// SerialNumber.
const std::string kTwoInstruments =
    "[Instrument A]\nProductId=0x1B\nSerialNumber=27000001\nEepromSerialNumber=27001\n"
    "[Instrument B]\nProductId=0x1B\nSerialNumber=27000002\nEepromSerialNumber=27002\n";

TEST(ScenarioCables, ACableSectionJoinsTwoInstrumentsOfTheScenario) {
    std::string error;
    const auto scenario =
        parseScenario(kTwoInstruments + "[Cable 1]\nFrom=27001\nFromLine=1\nTo=27002\nToLine=0\n", error);
    ASSERT_TRUE(scenario) << error;
    EXPECT_EQ(scenario->cables, (std::vector<Cable>{kCable}));
    EXPECT_EQ(scenario->cables.at(0).from.line, 1);
}

TEST(ScenarioCables, AnUnknownSerialNumberOrLineIsRefusedByItsKey) {
    struct Case {
        std::string cable;
        std::string error;
    };
    // Each section has a single mistake, so the message can only be about that key. It quotes the
    // value as written, even when it is no number, as in From=x.
    const std::vector<Case> cases{
        {"From=27001\nFromLine=2\nTo=27002\nToLine=0\n", "[Cable 1] FromLine=2 is not a valid value"},
        {"From=27001\nFromLine=1\nTo=27003\nToLine=0\n", "[Cable 1] To=27003 names no instrument of the scenario"},
        {"From=27001\nFromLine=1\nTo=27002\n", "[Cable 1] has no ToLine"},
        {"From=27001\nFromLine=1\nTo=27001\nToLine=0\n", "[Cable 1] To=27001 is the instrument the cable comes from"},
        {"From=x\nFromLine=1\nTo=27002\nToLine=0\n", "[Cable 1] From=x is not a valid value"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScenario(kTwoInstruments + "[Cable 1]\n" + c.cable, error)) << c.cable;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // The second cable is the first one with its ends swapped, so both its lines are taken. The
    // message names FromLine, the end that is checked first.
    EXPECT_FALSE(parseScenario(kTwoInstruments + "[Cable 1]\nFrom=27001\nFromLine=1\nTo=27002\nToLine=0\n" +
                                   "[Cable 2]\nFrom=27002\nFromLine=0\nTo=27001\nToLine=0\n",
                               error));
    EXPECT_EQ(error, "[Cable 2] FromLine=0 is a line that already holds a cable");
}

TEST(ScenarioCables, AppliedCablesAreLaidOnTheBus) {
    std::string error;
    const auto scenario =
        parseScenario(kTwoInstruments + "[Cable 1]\nFrom=27001\nFromLine=1\nTo=27002\nToLine=0\n", error);
    ASSERT_TRUE(scenario) << error;
    Bus bus;
    // Parsing only fills the scenario's list of cables; they reach the bus's cabling when the
    // scenario is applied.
    applyScenario(bus, *scenario);
    EXPECT_EQ(bus.cabling().cables(), (std::vector<Cable>{kCable}));
}

}  // namespace
