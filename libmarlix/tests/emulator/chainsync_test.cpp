// What a chain of generic instruments presents for synchronising its members: the cables' delays
// of the combination trigger, the stamp counters, record latencies, the sync edge, the stand-in
// family's registers and a refused set-up.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emulator/bus.h"
#include "emulator/chain.h"
#include "emulator/genericinstrument.h"

namespace Marlix::Emulator {
namespace chainsync_test {

using Bytes = std::vector<uint8_t>;
using Codes = std::vector<uint16_t>;

// Three generic instruments cabled in a row, 27101-27102-27103, the middle one the master, with the
// chain ramp on channels 0 and 1.
struct Row {
    Row() {
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i] = std::make_shared<GenericInstrument>("VK7", 4096);
            members[i]->setSource(0, std::make_shared<RampSource>(0));
            members[i]->setSource(1, std::make_shared<RampSource>(0));
            EXPECT_TRUE(members[i]->writeRegisters(Generic::kCombinationModeRegister, Bytes{1}));
            bus.cabling().attach(static_cast<uint32_t>(27101 + i), members[i]);
        }
        EXPECT_TRUE(bus.cabling().lay(Cable{{27101, 1}, {27102, 0}}));
        EXPECT_TRUE(bus.cabling().lay(Cable{{27102, 1}, {27103, 0}}));
        chain = bus.cabling().chainOf(27101);
    }
    // Blocks of 100 samples with a quarter before the trigger; slaves first, the master last.
    bool start(double sampleFrequency, double timeOut, uint8_t channels = 0b0001, uint64_t preSamples = 25) {
        for (const std::size_t i : {0u, 2u}) {
            if (!members[i]->setUp(Generic::setUpPacket(false, channels, 100, preSamples, sampleFrequency, timeOut, 1)))
                return false;
        }
        return members[1]->setUp(Generic::setUpPacket(false, channels, 100, preSamples, sampleFrequency, timeOut, 0));
    }
    static Codes read(GenericInstrument& instrument, uint8_t channel, uint32_t first, uint32_t count) {
        Bytes bytes(2 * std::size_t{count});
        EXPECT_TRUE(instrument.readSamples(channel, first, 2, bytes));
        Codes codes;
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            codes.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
        return codes;
    }
    static uint32_t readRegister(GenericInstrument& instrument, uint16_t address, std::size_t size) {
        Bytes bytes(size);
        EXPECT_TRUE(instrument.readRegisters(address, bytes));
        uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;)
            value = value << 8 | bytes[i];
        return value;
    }

    Bus bus;
    std::vector<std::shared_ptr<GenericInstrument>> members{3};
    std::shared_ptr<Chain> chain;
};

TEST(ChainSync, TheCombinationTriggerTakesItsCableDelaysAndTheStampsCountTheChainClock) {
    Row row;
    ASSERT_NE(row.chain, nullptr);
    row.chain->setCableDelay(2);
    row.members[0]->setStampStart(65000);
    row.members[2]->setStampStart(100);
    row.members[0]->triggerNever();
    row.members[1]->triggerAt(600);
    row.members[2]->triggerNever();
    ASSERT_TRUE(row.start(1e6, -1.0));
    ASSERT_TRUE(row.chain->step());

    EXPECT_EQ(row.members[1]->lastTriggerPosition(), 600u);
    EXPECT_EQ(row.members[0]->lastTriggerPosition(), 602u);
    EXPECT_EQ(row.members[2]->lastTriggerPosition(), 602u);
    EXPECT_EQ(Row::readRegister(*row.members[0], Generic::kCombiTriggeredRegister, 1), 1u);
    EXPECT_EQ(Row::readRegister(*row.members[1], Generic::kCombiTriggeredRegister, 1), 0u);
    // Modulo 65535: 65000 + 602 wraps to 67.
    EXPECT_EQ(Row::readRegister(*row.members[0], Generic::kTriggerStampRegister, 2), 67u);
    EXPECT_EQ(Row::readRegister(*row.members[1], Generic::kTriggerStampRegister, 2), 600u);
    EXPECT_EQ(Row::readRegister(*row.members[2], Generic::kTriggerStampRegister, 2), 702u);
    // The trigger position is the exact sample of each member's own trigger.
    EXPECT_EQ(Row::read(*row.members[1], 0, 575, 3), (Codes{575, 576, 577}));
    EXPECT_EQ(Row::read(*row.members[0], 0, 577, 3), (Codes{577, 578, 579}));
}

TEST(ChainSync, AMemberWithARecordLatencyStoresItsSamplesLate) {
    Row row;
    row.members[2]->setRecordLatency(7);
    row.members[0]->triggerNever();
    row.members[1]->triggerAt(600);
    row.members[2]->triggerNever();
    ASSERT_TRUE(row.start(1e6, -1.0));
    ASSERT_TRUE(row.chain->step());
    EXPECT_EQ(row.members[2]->lastTriggerPosition(), 600u);
    EXPECT_EQ(Row::read(*row.members[1], 0, 590, 2), (Codes{590, 591}));
    EXPECT_EQ(Row::read(*row.members[2], 0, 590, 2), (Codes{583, 584}));
}

TEST(ChainSync, TheSyncEdgeComesWithTheClockAtOneChainSampleOnEveryMember) {
    struct Case {
        double sampleFrequency;
        std::vector<uint64_t> edges;  // first sample past the edge, per member
    };
    // 50.5 periods, also at 500 MHz, where each cable delays the clock by 1.55 samples.
    for (const Case& c : {Case{1e6, {51, 51, 51}}, Case{500e6, {51, 51, 51}}}) {
        SCOPED_TRACE(c.sampleFrequency);
        Row row;
        row.chain->setSyncEdge(50);
        row.members[2]->setRecordLatency(3);
        for (const auto& member : row.members)
            ASSERT_TRUE(member->writeRegisters(Generic::kCombiSyncRegister, Bytes{1}));
        ASSERT_TRUE(row.start(c.sampleFrequency, 0.0, 0b0011, 0));
        ASSERT_TRUE(row.chain->step());
        for (std::size_t i = 0; i < row.members.size(); ++i) {
            const uint64_t edge = c.edges[i] + (i == 2 ? 3 : 0);
            const Codes rising = Row::read(*row.members[i], 0, 0, 100);
            const Codes falling = Row::read(*row.members[i], 1, 0, 100);
            EXPECT_LT(rising[edge - 1], 0x8000) << i;
            EXPECT_GT(rising[edge], 0x8000) << i;
            EXPECT_GT(falling[edge - 1], 0x8000) << i;
            EXPECT_LT(falling[edge], 0x8000) << i;
        }
    }
    // Switched off, the sources come back.
    Row row;
    for (const auto& member : row.members) {
        ASSERT_TRUE(member->writeRegisters(Generic::kCombiSyncRegister, Bytes{1}));
        ASSERT_TRUE(member->writeRegisters(Generic::kCombiSyncRegister, Bytes{0}));
    }
    ASSERT_TRUE(row.start(1e6, 0.0, 0b0001, 0));
    ASSERT_TRUE(row.chain->step());
    EXPECT_EQ(Row::read(*row.members[0], 0, 0, 3), (Codes{0, 1, 2}));
}

// The clock reaches each member the cables' 3.1 ns per cable from the master late: at 500 MHz the
// members beside the middle one sample the chain ramp 2 samples (1.55) later; at 1 MHz alike.
TEST(ChainSync, MembersSampleTheCablesDelayLaterThanTheMaster) {
    struct Case {
        double sampleFrequency;
        uint16_t late;  // samples
    };
    for (const Case& c : {Case{500e6, 2}, Case{1e6, 0}}) {
        SCOPED_TRACE(c.sampleFrequency);
        Row row;
        row.members[0]->triggerNever();
        row.members[1]->triggerAt(600);
        row.members[2]->triggerNever();
        ASSERT_TRUE(row.start(c.sampleFrequency, -1.0));
        ASSERT_TRUE(row.chain->step());
        const Codes master = Row::read(*row.members[1], 0, 590, 2);
        for (const std::size_t i : {0u, 2u})
            EXPECT_EQ(Row::read(*row.members[i], 0, 590, 2),
                      (Codes{static_cast<uint16_t>(590 + c.late), static_cast<uint16_t>(591 + c.late)}))
                << i;
        EXPECT_EQ(master, (Codes{590, 591}));
    }
}

TEST(ChainSync, StandInFamilyGranularityAndARefusedSetUp) {
    GenericInstrument instrument;
    EXPECT_EQ(Row::readRegister(instrument, Generic::kFamilyRegister, 1), 0u);
    instrument.setStandInFamily(Generic::kFamilyVK8, 2);
    EXPECT_EQ(Row::readRegister(instrument, Generic::kFamilyRegister, 1), 8u);
    EXPECT_EQ(Row::readRegister(instrument, Generic::kGranularityRegister, 4), 2u);

    const Bytes packet = Generic::setUpPacket(false, 0b0001, 100, 25, 1e6);
    instrument.refuseNextSetUp();
    EXPECT_FALSE(instrument.setUp(packet));
    EXPECT_FALSE(instrument.isPending());
    EXPECT_TRUE(instrument.setUp(packet));
    EXPECT_TRUE(instrument.isPending());
    EXPECT_EQ(instrument.setUpCount(), 1u);
}

}  // namespace chainsync_test
}  // namespace Marlix::Emulator
