// The emulated VK7's clock chip programmed through the controller as the library programs it: the
// lists it recognises, the status it shows, its outputs, the copy of its calibration and its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "vk7chipdriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

using LogKind = Vk7ClockChipLogEntry::Kind;

// Reads 218 on the selected page, so callers must be on page 0. A read that is not acknowledged
// throws from value() and fails the test.
uint8_t status(Vk7Bench& bench) {
    return bench.i2cRead(kVk7ClockChipAddress, 218).value().at(0);
}

// Keeps the order of the log and drops reads and writes, so a test can compare the whole list and
// catch a repeated note as well as a wrong one.
std::vector<std::string> notes(const EmulatedVk7ClockChip& chip) {
    std::vector<std::string> found;
    for (const auto& entry : chip.log())
        if (entry.kind == LogKind::Note)
            found.push_back(entry.note);
    return found;
}

}  // namespace

TEST(Vk7ClockChip, LocksInTheModeAndOnTheInputOfItsLists) {
    struct Case {
        int mode;
        ClockInput input;
        std::optional<double> reference;
        double baseClock;
    };
    const Case cases[] = {
        {0, ClockInput::Internal, std::nullopt, 250e6},
        {1, ClockInput::Internal, std::nullopt, 200e6},
        {3, ClockInput::Internal, std::nullopt, 200e6},
        // The internal source runs whether or not a reference is connected.
        {3, ClockInput::Internal, 10e6, 200e6},
        {0, ClockInput::External10MHz, 10e6, 250e6},
        {1, ClockInput::External16MHz, 16.369e6, 200e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", input " + std::to_string(static_cast<int>(c.input)));
        Vk7Bench bench;
        auto& chip = bench.vk7->clockChip();
        chip.setExternalReference(c.reference);
        EXPECT_FALSE(chip.sampleClock());
        // Before any programming the chip shows 0x10: no loss of signal, since the bits of 0x0C
        // are clear, but no lock either.
        EXPECT_EQ(status(bench), 0x10);

        ASSERT_EQ(programClock(bench, c.mode, c.input), "");
        const auto lock = chip.lock();
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->mode, c.mode);
        EXPECT_EQ(lock->external, c.input != ClockInput::Internal);
        EXPECT_EQ(lock->baseClock, c.baseClock);
        EXPECT_TRUE(chip.outputsEnabled());
        EXPECT_EQ(chip.sampleClock(), c.baseClock);
        EXPECT_EQ(status(bench), 0);

        // The chip's calibration copied, the bits of 47, 48, 49 and 50 the masks keep kept.
        EXPECT_EQ(chip.registerAt(0, 45), 0x5B);
        EXPECT_EQ(chip.registerAt(0, 46), 0x2E);
        // The low two bits of 0xA6, which are 2, over the 0x14 that the mask 0x03 keeps.
        EXPECT_EQ(chip.registerAt(0, 47), 0x16);
        EXPECT_EQ(chip.registerAt(0, 48) & 0x80, 0x80);
        // This bit is kept by the input list's mask, but programClock itself clears it before
        // locking and sets it afterwards, so the check also covers that last write.
        EXPECT_EQ(chip.registerAt(0, 49) & 0x80, 0x80);
        EXPECT_EQ(chip.registerAt(0, 50) & 0xC0, 0xC0);
    }
}

TEST(Vk7ClockChip, DoesNotLockWithoutItsInputOrOnListsItDoesNotKnow) {
    struct Case {
        std::string name;
        ClockInput input;
        std::optional<double> reference;
        std::vector<ClockEntry> modeEntries;
        std::string error;
        std::string note;
    };
    // The first two rows leave modeEntries empty and so use mode 1's list, which the chip knows;
    // they fail through the input alone. The last two run on the internal source and fail through
    // the mode list alone.
    const Case cases[] = {
        {"external without reference", ClockInput::External10MHz, std::nullopt, {}, "Loss of signal!",
         ""},
        {"reference of the other list", ClockInput::External10MHz, 16.369e6, {}, "PLL loss of lock (LOL)!",
         "no lock: the input list is for 10000000.000000 Hz, the reference is 16369000.000000 Hz"},
        {"mode 2's list", ClockInput::Internal, std::nullopt, modeList(0, 4), "PLL loss of lock (LOL)!",
         "no lock: the clock-mode list is none the chip knows"},
        {"mode 0's register 54 without bit 4", ClockInput::Internal, std::nullopt, modeList(0, 0),
         "PLL loss of lock (LOL)!", "no lock: the clock-mode list is none the chip knows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7Bench bench;
        auto& chip = bench.vk7->clockChip();
        chip.setExternalReference(c.reference);
        // The mode 1 given here counts only when modeEntries is empty.
        EXPECT_EQ(programClock(bench, 1, c.input, c.modeEntries), c.error);
        EXPECT_FALSE(chip.lock());
        EXPECT_FALSE(chip.sampleClock());
        EXPECT_FALSE(chip.outputsEnabled());
        // An empty note leaves the log unchecked instead of demanding that it has no notes.
        if (!c.note.empty()) {
            // Comparing whole vectors also demands a single note, although the failed poll read
            // the status 1000 times.
            EXPECT_EQ(notes(chip), std::vector<std::string>{c.note});
        }
    }
}

TEST(Vk7ClockChip, StatusKnobsForAllReadsOrTheFirstOnes) {
    {
        Vk7Bench bench;
        // nullopt makes the fault last for all reads, where a number limits it to that many.
        bench.vk7->clockChip().setLossOfSignal(std::nullopt);
        EXPECT_EQ(programClock(bench, 0), "Loss of signal!");
        // Both loss bits of 0x0C together with the 0x10 of a chip without lock.
        EXPECT_EQ(status(bench), 0x1C);
    }
    {
        // 999 reads show the loss; the last of the library's 1000 goes on to locking.
        Vk7Bench bench;
        bench.vk7->clockChip().setLossOfSignal(999);
        EXPECT_EQ(programClock(bench, 0), "");
        EXPECT_TRUE(bench.vk7->clockChip().sampleClock());
    }
    {
        Vk7Bench bench;
        // One more than above: all 1000 polls see the loss, so the sequence gives up before it
        // asks for a lock.
        bench.vk7->clockChip().setLossOfSignal(1000);
        EXPECT_EQ(programClock(bench, 0), "Loss of signal!");
    }
    {
        Vk7Bench bench;
        auto& chip = bench.vk7->clockChip();
        chip.setNoLock(std::nullopt);
        EXPECT_EQ(programClock(bench, 0), "PLL loss of lock (LOL)!");
        // The signal bits are clear, so the first poll passed and only the second ran out.
        EXPECT_EQ(status(bench), 0x10);
        EXPECT_EQ(notes(chip), std::vector<std::string>{"no lock: the chip is set not to lock"});
        // Cleared, the chip locks on the next programming.
        chip.setNoLock(0);
        EXPECT_EQ(programClock(bench, 3), "");
        EXPECT_EQ(chip.lock()->mode, 3);
    }
    {
        Vk7Bench bench;
        ASSERT_EQ(programClock(bench, 0), "");
        // Set after a successful lock: two reads show 0x10 and the third shows 0 again, with no
        // new programming in between.
        bench.vk7->clockChip().setNoLock(2);
        EXPECT_EQ(status(bench), 0x10);
        EXPECT_EQ(status(bench), 0x10);
        EXPECT_EQ(status(bench), 0);
    }
}

TEST(Vk7ClockChip, OutputsAndClockOutputDriverFollowTheirRegisters) {
    Vk7Bench bench;
    auto& chip = bench.vk7->clockChip();
    // The lists of programClock do not touch register 34, so the driver's state below comes from
    // the two masked writes alone.
    EXPECT_FALSE(chip.clockOutputDriverOn());
    ASSERT_EQ(programClock(bench, 1), "");

    // Mask 3 changes the low two bits, where 0 turns the driver on and 3 turns it off; the 0xC0
    // above them must survive both writes.
    ASSERT_TRUE(writeClockRegister(bench, 34, 0, 3));
    EXPECT_TRUE(chip.clockOutputDriverOn());
    EXPECT_EQ(chip.registerAt(0, 34), 0xC0);
    ASSERT_TRUE(writeClockRegister(bench, 34, 3, 3));
    EXPECT_FALSE(chip.clockOutputDriverOn());
    EXPECT_EQ(chip.registerAt(0, 34), 0xC3);

    // Disabled outputs keep the lock but give the converter no clock.
    bench.i2cWrite(kVk7ClockChipAddress, {230, 0x10});
    EXPECT_TRUE(chip.lock());
    EXPECT_FALSE(chip.sampleClock());
    bench.i2cWrite(kVk7ClockChipAddress, {230, 0});
    EXPECT_EQ(chip.sampleClock(), 200e6);

    // Page 1 is not page 0: neither its 230 nor its 246 touch the outputs or the lock.
    bench.i2cWrite(kVk7ClockChipAddress, {255, 1});
    bench.i2cWrite(kVk7ClockChipAddress, {230, 0x10});
    bench.i2cWrite(kVk7ClockChipAddress, {246, 2});
    // Shows that the write did land on page 1; without this, a chip that dropped it would pass the
    // next check too.
    EXPECT_EQ(chip.registerAt(1, 230), 0x10);
    bench.i2cWrite(kVk7ClockChipAddress, {255, 0});
    EXPECT_EQ(chip.sampleClock(), 200e6);

    // Status and the chip's calibration cannot be written.
    bench.i2cWrite(kVk7ClockChipAddress, {235, 0, 0, 0});
    EXPECT_EQ(bench.i2cRead(kVk7ClockChipAddress, 235, 3), (Vk7Bench::Bytes{0x5B, 0x2E, 0xA6}));
}

TEST(Vk7ClockChip, LocksAnewAndLosesTheLockWithItsInput) {
    Vk7Bench bench;
    auto& chip = bench.vk7->clockChip();
    chip.setExternalReference(16.369e6);
    ASSERT_EQ(programClock(bench, 3, ClockInput::External16MHz), "");
    EXPECT_EQ(chip.sampleClock(), 200e6);
    // Removing the reference takes the sample clock away at once, without a transfer, and the
    // status goes to the same 0x1C as a loss of signal.
    chip.setExternalReference(std::nullopt);
    EXPECT_FALSE(chip.sampleClock());
    EXPECT_EQ(status(bench), 0x1C);
    // The default input is the internal one, so this locks although the reference is still gone.
    ASSERT_EQ(programClock(bench, 0), "");
    EXPECT_EQ(chip.lock()->mode, 0);
    EXPECT_FALSE(chip.lock()->external);
    EXPECT_EQ(chip.sampleClock(), 250e6);
}

TEST(Vk7ClockChip, LogKeepsWritesAndReadsInOrderWithTheirPages) {
    Vk7Bench bench;
    auto& chip = bench.vk7->clockChip();
    // The partial mask makes this two log entries: the read of 0x80, then the write of 0x56 | 0x80
    // = 0xD6.
    ASSERT_TRUE(writeClockRegister(bench, 48, 86, 0x7F));
    bench.i2cWrite(kVk7ClockChipAddress, {255, 1});
    // A single transfer, but logged as one entry for each register it reaches, 64 and 65.
    bench.i2cWrite(kVk7ClockChipAddress, {64, 7, 8});
    bench.i2cWrite(kVk7ClockChipAddress, {255, 0});
    const auto log = chip.log();
    struct Expected {
        LogKind kind;
        int page;
        uint8_t reg;
        uint8_t value;
    };
    // Writes to 255 stand under page 0 in both directions, even the one that leaves page 1.
    const std::vector<Expected> expected{
        {LogKind::Read, 0, 48, 0x80},  {LogKind::Write, 0, 48, 0xD6}, {LogKind::Write, 0, 255, 1},
        {LogKind::Write, 1, 64, 7},    {LogKind::Write, 1, 65, 8},    {LogKind::Write, 0, 255, 0},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the log's length.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].kind, expected[i].kind);
        EXPECT_EQ(log[i].page, expected[i].page);
        EXPECT_EQ(log[i].reg, expected[i].reg);
        EXPECT_EQ(log[i].value, expected[i].value);
    }
    // Equal times count as sorted, which matters because nothing here moves the bench's clock.
    EXPECT_TRUE(std::is_sorted(log.begin(), log.end(), [](const auto& a, const auto& b) { return a.at < b.at; }));
    EXPECT_EQ(chip.registerAt(1, 65), 8);
    // Register 65 exists once per page, so the 8 written on page 1 must not show on page 0.
    EXPECT_EQ(chip.registerAt(0, 65), 0);
}
