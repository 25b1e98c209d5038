// The VK7's clock chip programmed through the library's FX2 on the emulated chip, checked against
// the chip's log of every register access.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/vk7/clockchipvk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

using Emulator::Vk7ClockChipLogEntry;

// "w48=214" for a write, "r218" for a read.
std::vector<std::string> accesses(const std::vector<Vk7ClockChipLogEntry>& log) {
    // Entries of any other kind are left out. Register numbers and values are written in decimal,
    // so expected strings must be decimal as well.
    std::vector<std::string> out;
    for (const auto& entry : log) {
        if (entry.kind == Vk7ClockChipLogEntry::Kind::Write)
            out.push_back("w" + std::to_string(entry.reg) + "=" + std::to_string(entry.value));
        else if (entry.kind == Vk7ClockChipLogEntry::Kind::Read)
            out.push_back("r" + std::to_string(entry.reg));
    }
    return out;
}

// What a correct driver does to the chip, from the chip's registers before it starts.
class ExpectedAccesses {
  public:
    // Copies page 0 of the chip. It has to be built before the driver runs, because masked writes
    // are worked out from the old register contents.
    explicit ExpectedAccesses(const Emulator::EmulatedVk7ClockChip& chip) {
        for (int reg = 0; reg < 256; ++reg)
            registers_[reg] = chip.registerAt(0, static_cast<uint8_t>(reg));
    }
    // A masked write is expected as a read followed by a write that keeps the bits outside the
    // mask. Writing 86 with mask 0x7F to a register holding 0x80 gives "r48" and "w48=214". With
    // the full mask no read is expected.
    void write(int reg, int value, int mask = 0xFF) {
        if (mask != 0xFF) {
            read(reg);
            value = (value & mask) | (registers_[reg] & ~mask & 0xFF);
        }
        // The copy is updated so that later masked writes to the same register build on this one.
        // Register 49 is written three times in the mode 0 sequence.
        registers_[reg] = static_cast<uint8_t>(value);
        out.push_back("w" + std::to_string(reg) + "=" + std::to_string(value));
    }
    void read(int reg) { out.push_back("r" + std::to_string(reg)); }
    // Writes the values to consecutive registers from `first` upwards, each with the same mask.
    void list(int first, const std::vector<int>& values, int mask = 0xFF) {
        for (std::size_t i = 0; i < values.size(); ++i)
            write(first + static_cast<int>(i), values[i], mask);
    }
    uint8_t at(int reg) const { return registers_[reg]; }

    std::vector<std::string> out;

  private:
    std::array<uint8_t, 256> registers_{};
};

class ClockChipVK7Test : public ::testing::Test {
  protected:
    Emulator::EmulatedVk7ClockChip& chip() { return bench.vk7->clockChip(); }
    std::vector<std::string> log() { return accesses(chip().log()); }

    // The bench is declared first because the clock object is built from its FX2.
    Vk7GeneratorBench bench;
    ClockChipVK7 clock{*bench.fx2};
};

TEST_F(ClockChipVK7Test, ProgramsInternalModeZeroInTheChipsOrder) {
    ExpectedAccesses expected(chip());
    // Taken before programming, to check afterwards that bit 7 of register 48 survived the masked
    // write.
    const uint8_t old48 = chip().registerAt(0, 48);
    expected.write(255, 0);
    expected.write(230, 0x10);
    expected.write(241, 0xE5);
    // Register 255 selects the page. The driver writes it before each block even when page 0 is
    // already selected, and the exact comparison expects these repeats.
    expected.write(255, 0);
    expected.list(28, {21, 144, 160});
    expected.write(48, 86, 0x7F);
    expected.write(49, 16, 0x7F);
    expected.write(50, 198, 0x3F);
    expected.list(97, {23, 59, 100, 81, 0, 0, 241, 63, 0, 128});
    expected.write(255, 0);
    expected.write(51, 16, 0x10);
    expected.list(53, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    expected.write(255, 0);
    expected.list(64, {42, 2, 8, 0, 0, 0, 3, 0, 0, 0});
    expected.write(255, 0);
    expected.list(75, {0, 8, 0, 0, 0, 0, 1, 0, 0, 0});
    expected.write(255, 0);
    expected.list(86, {0, 98, 0, 0, 0, 0, 1, 0, 0, 0});
    expected.write(255, 0);
    // This read looks for the input clock. One is enough here because the signal is present; the
    // tests below make it repeat up to a thousand times.
    expected.read(218);
    expected.write(49, 0, 0x80);
    expected.write(246, 2);
    expected.write(241, 0x65);
    // The same register is read again after locking has started, this time to check the lock.
    expected.read(218);
    expected.read(235);
    expected.read(236);
    expected.read(237);
    // Registers 235 to 237 are copied to 45 to 47, with only the low two bits going into 47. The
    // expected values are taken before the driver runs, so the emulated chip must not change these
    // registers while it locks.
    expected.write(45, chip().registerAt(0, 235));
    expected.write(46, chip().registerAt(0, 236));
    expected.write(47, chip().registerAt(0, 237), 0x03);
    // Sets bit 7 of register 49 again, which was cleared before locking. The other bits still hold
    // the 16 written earlier.
    expected.write(49, 0x80, 0x80);
    expected.write(230, 0);

    clock.program(0, 1, 0, 0);

    EXPECT_EQ(log(), expected.out);
    EXPECT_EQ(chip().registerAt(0, 48), (86 & 0x7F) | (old48 & 0x80));
    const auto lock = chip().lock();
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->mode, 0);
    EXPECT_FALSE(lock->external);
    EXPECT_TRUE(chip().outputsEnabled());

    // Locking takes its time before the lock is checked.
    const auto entries = chip().log();
    // A default time point means that locking has not started yet. Reads of register 218 before
    // that belong to the input clock check and are skipped.
    std::chrono::steady_clock::time_point lockingStarted{};
    for (const auto& entry : entries) {
        if (entry.kind == Vk7ClockChipLogEntry::Kind::Write && entry.reg == 241 && entry.value == 0x65)
            lockingStarted = entry.at;
        if (entry.kind == Vk7ClockChipLogEntry::Kind::Read && entry.reg == 218 &&
            lockingStarted != std::chrono::steady_clock::time_point{}) {
            // Only the first read after the start counts, so the loop ends here. Later reads would
            // be further away and prove nothing.
            EXPECT_GE(entry.at - lockingStarted, std::chrono::milliseconds(25));
            break;
        }
    }
}

TEST_F(ClockChipVK7Test, LocksInEveryModeAndOnEitherExternalReference) {
    struct Case {
        uint32_t mode, source, externalIndex;
        double reference;
        bool external;
    };
    // A reference of 0.0 stands for no external reference connected. Source 1 is expected to lock
    // internally and source 0 externally, once at 10 MHz on index 0 and once at 16.369 MHz on
    // index 1.
    for (const Case c : {Case{1, 1, 0, 0.0, false}, Case{3, 1, 0, 0.0, false}, Case{0, 0, 0, 10e6, true},
                         Case{3, 0, 1, 16.369e6, true}}) {
        // Puts both numbers into one trace value: mode 3 with external index 1 shows as 31.
        SCOPED_TRACE(c.mode * 10 + c.externalIndex);
        chip().setExternalReference(c.reference > 0 ? std::optional<double>(c.reference) : std::nullopt);
        clock.program(c.mode, c.source, c.externalIndex, 0);
        const auto lock = chip().lock();
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock->mode, static_cast<int>(c.mode));
        EXPECT_EQ(lock->external, c.external);
    }
}

TEST_F(ClockChipVK7Test, OutputFrequencyIndexOneWritesItsOwnList) {
    clock.program(0, 1, 0, 1);
    // These are the values written from register 97 in mode 0, except that the last one is 0 and
    // not 128. They go to registers 86 to 95.
    const std::array<uint8_t, 10> list{23, 59, 100, 81, 0, 0, 241, 63, 0, 0};
    for (uint8_t i = 0; i < 10; ++i)
        EXPECT_EQ(chip().registerAt(0, static_cast<uint8_t>(86 + i)), list[i]);
}

TEST_F(ClockChipVK7Test, ModesTwoAndFourAreRefusedBeforeAnyWrite) {
    for (const uint32_t mode : {2u, 4u}) {
        try {
            clock.program(mode, 1, 0, 0);
            ADD_FAILURE() << "mode " << mode << " was programmed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Should not happen!");
        }
    }
    // The log must hold no reads either, so the mode is checked before the chip is touched at all.
    EXPECT_TRUE(chip().log().empty());
}

TEST_F(ClockChipVK7Test, MissingInputClockFailsAfterAThousandReads) {
    // The signal is missing for exactly as many reads as the driver makes. It must give up before
    // the write to register 246 that begins locking, and leave the outputs off.
    chip().setLossOfSignal(1000);
    try {
        clock.program(0, 1, 0, 0);
        ADD_FAILURE() << "programmed without an input clock";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Loss of signal!");
    }
    const auto all = log();
    EXPECT_EQ(std::count(all.begin(), all.end(), "r218"), 1000);
    EXPECT_EQ(std::count(all.begin(), all.end(), "w246=2"), 0);
    EXPECT_FALSE(chip().outputsEnabled());
}

TEST_F(ClockChipVK7Test, InputClockOnTheLastReadGoesOnToLocking) {
    // One read fewer than above: the thousandth finds the clock, and programming must go on.
    chip().setLossOfSignal(999);
    clock.program(0, 1, 0, 0);
    const auto all = log();
    const auto locking = std::find(all.begin(), all.end(), "w246=2");
    ASSERT_NE(locking, all.end());
    // Counts only up to the start of locking, because register 218 is read again afterwards for
    // the lock.
    EXPECT_EQ(std::count(all.begin(), locking, "r218"), 1000);
    EXPECT_TRUE(chip().lock().has_value());
}

TEST_F(ClockChipVK7Test, NoLockFailsWithItsOwnMessage) {
    chip().setNoLock(std::nullopt);
    try {
        clock.program(0, 1, 0, 0);
        ADD_FAILURE() << "programmed without a lock";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PLL loss of lock (LOL)!");
    }
    EXPECT_FALSE(chip().outputsEnabled());
}

TEST_F(ClockChipVK7Test, ListsSwitchPagesOnlyWhenAnEntryNeedsIt) {
    // Register numbers above 0xFF carry the page in their upper byte, so 0x105 is register 5 on
    // page 1. The last entry has an empty mask and must cause neither a read nor a write.
    const std::array<ClockRegisterVK7, 4> entries{
        {{0x105, 7, 0xFF}, {0x106, 8, 0xFF}, {5, 9, 0xFF}, {6, 1, 0x00}}};
    EXPECT_TRUE(clock.writeRegisterList(entries));
    EXPECT_EQ(log(), (std::vector<std::string>{"w255=0", "w255=1", "w5=7", "w6=8", "w255=0", "w5=9"}));
    EXPECT_EQ(chip().registerAt(1, 5), 7);
    EXPECT_EQ(chip().registerAt(0, 5), 9);
}

TEST_F(ClockChipVK7Test, ClockOutputSwitchKeepsTheRegistersOtherBits) {
    // The switch uses the low two bits: both clear turns the driver on, both set turns it off. The
    // upper six must come through both calls unchanged.
    const uint8_t upper = chip().registerAt(0, 34) & 0xFC;
    EXPECT_TRUE(clock.setClockOutput(true));
    EXPECT_TRUE(chip().clockOutputDriverOn());
    EXPECT_EQ(chip().registerAt(0, 34), upper);
    EXPECT_TRUE(clock.setClockOutput(false));
    EXPECT_FALSE(chip().clockOutputDriverOn());
    EXPECT_EQ(chip().registerAt(0, 34), upper | 3);
}

}  // namespace
}  // namespace Marlix::Testing
