// The board units' byte channel on the emulated VK8 board: unit selects, packets of at most 247
// data bytes, answers polled through registers 20 and 21, the reset of all units and their versions.
#include <gtest/gtest.h>

#include "models/vk8/busybeebus.h"
#include "models/vk8bench.h"

namespace Marlix::Testing {
namespace {

// Units 1 to 5 select as one bit each in register 3, bit unit - 1: unit 3 gives 0x04 and unit 5
// gives 0x10. Units 0 and 6 are refused before any request goes out, hence their empty traces.
TEST(Vk8BusyBee, SelectWritesTheUnitsBitAndNothingForOtherUnits) {
    Vk8Bench bench;
    BusyBeeBus bus(bench.fx3);
    struct Case {
        std::uint32_t unit;
        bool result;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {0, false, {}},
        {6, false, {}},
        {3, true, {"bulk: 77 03 01 00 04"}},
        {5, true, {"bulk: 77 03 01 00 10"}},
    };
    for (const Case& c : cases) {
        bench.device->clearRequestLog();
        EXPECT_EQ(bus.select(c.unit), c.result) << c.unit;
        EXPECT_EQ(bench.trace(), c.trace) << c.unit;
    }
    // Unit 5 comes last in the table, so its bit is what the register still holds here; reordering
    // the cases changes this value.
    EXPECT_EQ(bench.board->fpgaRegister(3), 0x10);
    EXPECT_TRUE(bus.deselect());
    EXPECT_EQ(bench.board->fpgaRegister(3), 0);
}

TEST(Vk8BusyBee, SendTakesAtMost247BytesInOnePacket) {
    Vk8Bench bench;
    BusyBeeBus bus(bench.fx3);
    bench.device->clearRequestLog();
    EXPECT_FALSE(bus.send(Bytes(248, 0x04)));
    EXPECT_TRUE(bench.log().empty());

    ASSERT_TRUE(bus.send(Bytes(247, 0x04)));
    const auto log = bench.log();
    ASSERT_EQ(log.size(), 1U);
    // The 8 header bytes and 247 data bytes make 255, zero-filled to 256; the header's third byte,
    // 0xF7, is the data count. The single start byte below makes 9, filled to 32.
    ASSERT_EQ(log[0].input.size(), 256U);
    EXPECT_EQ(Bytes(log[0].input.begin(), log[0].input.begin() + 8), (Bytes{0x66, 0x04, 0xF7, 0x14, 0x40, 0, 0, 0}));

    bench.device->clearRequestLog();
    ASSERT_TRUE(bus.send(BusyBeeCommand().start()));
    Bytes start{0x66, 0x04, 0x01, 0x14, 0x40, 0, 0, 0, 0x04};
    start.resize(32, 0);
    ASSERT_EQ(bench.log().size(), 1U);
    EXPECT_EQ(bench.log()[0].input, start);
}

TEST(Vk8BusyBee, ReceiveGivesUpOnAUnitBusyForAHundredPolls) {
    Vk8Bench bench;
    BusyBeeBus bus(bench.fx3);
    ASSERT_TRUE(bus.select(1));
    struct Case {
        std::uint32_t busyPolls;
        bool result;
    };
    // The last two cases hold the limit from both sides: after 98 busy polls the answer still
    // arrives, after 99 receive fails.
    for (const Case c : {Case{0, true}, Case{98, true}, Case{99, false}}) {
        bench.board->setBusyPolls(c.busyPolls);
        ASSERT_TRUE(bus.send(BusyBeeCommand().statusRequest()));
        std::array<uint8_t, 1> status{0xEE};
        EXPECT_EQ(bus.receive(status, 0), c.result) << c.busyPolls;
        if (c.result) {
            EXPECT_EQ(status[0], 0x00) << "not busy, nothing to read";
        }
        // What a unit that took too long said stays unread; the next exchange starts clean.
        bench.board->setBusyPolls(0);
        std::array<uint8_t, 1> rest{};
        // Runs only for the case that gave up: it takes single bytes until receive fails or yields
        // zero.
        while (!c.result && bus.receive(rest, 0) && rest[0] != 0) {
        }
    }
    // An empty buffer succeeds at once, without a single poll.
    bench.device->clearRequestLog();
    EXPECT_TRUE(bus.receive({}, 0));
    EXPECT_TRUE(bench.log().empty());
}

TEST(Vk8BusyBee, ReadAnswersTheSelectedUnitsRegister) {
    Vk8Bench bench;
    BusyBeeBus bus(bench.fx3);
    ASSERT_TRUE(bus.select(2));
    ASSERT_TRUE(bus.send(BusyBeeCommand().start().setValue(0).read(1).setValue(1).read(1)));
    std::array<uint8_t, 2> identity{};
    ASSERT_TRUE(bus.receive(identity, 100));
    EXPECT_EQ(identity, (std::array<uint8_t, 2>{0x30, 0x02}));
    // No oscilloscope is built here, so the one logged reset stems from this exchange and reached
    // the selected unit alone.
    EXPECT_EQ(bench.board->unitResets(), (std::vector<uint32_t>{2}));
}

TEST(Vk8BusyBee, ResetGoesToEveryUnitInOrderAndStopsAtARefusedSelect) {
    {
        // This bench must be gone before the next is built: its destructor clears the global
        // driver table, which would cut off a bench still in use.
        Vk8Bench bench;
        EXPECT_TRUE(resetBusyBees(bench.fx3));
        EXPECT_EQ(bench.board->unitResets(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(bench.board->fpgaRegister(3), 0);
    }
    Vk8Bench bench;
    bench.board->refuseRegisterWrites(3, 1);
    bench.device->clearRequestLog();
    EXPECT_FALSE(resetBusyBees(bench.fx3));
    EXPECT_TRUE(bench.board->unitResets().empty());
    EXPECT_EQ(bench.trace().size(), 1U) << "nothing after the refused select";
}

TEST(Vk8BusyBee, VersionIsRegister16ByteByByte) {
    Vk8Bench bench;
    // Each version byte fills its own 16-bit field, the first lowest: {7, 2, 0, 1} reads as 1 <<
    // 48 | 2 << 16 | 7.
    EXPECT_EQ(readBusyBeeVersion(*bench.fx3, 0x31), std::uint64_t{2} << 48 | std::uint64_t{2} << 16);
    bench.mainUnit().setVersion({7, 2, 0, 1});
    EXPECT_EQ(readBusyBeeVersion(*bench.fx3, 0x34), std::uint64_t{1} << 48 | std::uint64_t{2} << 16 | 7);
    // A unit that doesn't answer gives version 0 instead of an exception.
    bench.channelUnit(2).setAnswers(false);
    EXPECT_EQ(readBusyBeeVersion(*bench.fx3, 0x32), 0U);
}

}  // namespace
}  // namespace Marlix::Testing
