// The combination lines across the cables: a pin reads high only while the pin at the cable's other
// end is an output driven high, and a cable laid, cut or an end detached shows at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/cabling.h"
#include "emulator/vk7/vk7wordchip.h"

namespace Marlix::Emulator {
namespace cablelines {
namespace {

// Checks, through register writes and reads alone, how a level passes between two emulated
// expanders joined by a cable. The bench attaches both chips to one cabling, a helper sets the
// output levels and directions of one chip, and another reads the input port of the chip at the
// far end. A level can therefore only arrive by way of a cable laid between the two serial
// numbers.
constexpr uint32_t kA = 27001;
constexpr uint32_t kB = 27002;
constexpr uint8_t kInputPort = 0;
constexpr uint8_t kOutputPort = 2;
constexpr uint8_t kConfiguration = 6;
// The lines are bits 8 and 9 of the port word, so they sit in its second byte, which goes over the
// bus last.
constexpr uint16_t kLine0 = 0x0100;
constexpr uint16_t kLine1 = 0x0200;

// Sends the register number, then the low byte, then the high byte: 0x0200 to register 2 goes out
// as 2, 0x00, 0x02. A failed ASSERT leaves this helper only, and the calling test goes on.
void writeWord(RegisterChip& chip, uint8_t reg, uint16_t value) {
    const std::vector<uint8_t> bytes{reg, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    ASSERT_EQ(chip.write(bytes), kI2cAcknowledged) << int{reg};
}

// A write of the register number alone selects what the following read returns; the bytes 0x00,
// 0x01 then make 0x0100.
uint16_t pins(RegisterChip& chip) {
    const std::vector<uint8_t> pointer{kInputPort};
    chip.write(pointer);
    std::vector<uint8_t> word(2);
    chip.read(word);
    return static_cast<uint16_t>(word[0] | word[1] << 8);
}

// The lines given as outputs at these levels, every other pin an input.
void drive(RegisterChip& chip, uint16_t outputs, uint16_t high) {
    // The levels go first, so that a pin turned into an output already has its new level.
    writeWord(chip, kOutputPort, high);
    // A set configuration bit makes an input, hence the complement: outputs 0x0200 are written as
    // 0xFDFF.
    writeWord(chip, kConfiguration, static_cast<uint16_t>(~outputs));
}

struct TwoExpanders {
    TwoExpanders() {
        cabling.attachLines(kA, a);
        cabling.attachLines(kB, b);
    }
    Cabling cabling;
    std::shared_ptr<EmulatedVk7CombiExpander> a = std::make_shared<EmulatedVk7CombiExpander>();
    std::shared_ptr<EmulatedVk7CombiExpander> b = std::make_shared<EmulatedVk7CombiExpander>();
};

TEST(CableLines, APinReadsWhatTheOtherEndDrives) {
    struct Case {
        const char* what;
        uint16_t outputs;  // of A
        uint16_t high;     // of A
        uint16_t bReads;   // B's line pins
    };
    const Case cases[] = {
        {"line 1 driven high", kLine1, kLine1, kLine0},
        {"line 1 driven low", kLine1, 0, 0},
        {"line 1 an input with its output bit set", 0, kLine1, 0},
        {"the other line driven high", kLine0, kLine0, 0},
        {"both driven high", kLine0 | kLine1, kLine0 | kLine1, kLine0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoExpanders bench;
        ASSERT_TRUE(bench.cabling.lay(Cable{{kA, 1}, {kB, 0}}));
        drive(*bench.a, c.outputs, c.high);
        EXPECT_EQ(pins(*bench.b) & (kLine0 | kLine1), c.bReads);
    }
}

TEST(CableLines, CablesLaidAndCutShowAtOnceBothWays) {
    TwoExpanders bench;
    const Cable cable{{kA, 0}, {kB, 1}};
    // B drives before any cable exists, so laying the cable must pick up a level that is already
    // there.
    drive(*bench.b, kLine1, kLine1);
    EXPECT_EQ(pins(*bench.a) & kLine0, 0) << "no cable";
    ASSERT_TRUE(bench.cabling.lay(cable));
    EXPECT_EQ(pins(*bench.a) & kLine0, kLine0);
    drive(*bench.b, 0, 0);
    EXPECT_EQ(pins(*bench.a) & kLine0, 0) << "B released its line";
    drive(*bench.a, kLine0, kLine0);
    EXPECT_EQ(pins(*bench.b) & kLine1, kLine1) << "A drives B's input";
    ASSERT_TRUE(bench.cabling.cut(cable));
    EXPECT_EQ(pins(*bench.b) & kLine1, 0);
}

TEST(CableLines, AnEndWithoutPinsReadsLow) {
    Cabling cabling;
    const auto a = std::make_shared<EmulatedVk7CombiExpander>();
    cabling.attachLines(kA, a);
    // Only A has pins attached; the cable can be laid all the same to a serial number without any.
    ASSERT_TRUE(cabling.lay(Cable{{kA, 0}, {kB, 1}}));
    drive(*a, 0, 0);
    EXPECT_EQ(pins(*a) & (kLine0 | kLine1), 0);
}

}  // namespace
}  // namespace cablelines
}  // namespace Marlix::Emulator
