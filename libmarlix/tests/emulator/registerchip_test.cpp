// The shared register chip on an emulated I2C bus: its layouts, its knobs and its log of writes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/registerchip.h"

using namespace Marlix::Emulator;

namespace {

// Lets a whole transfer be spelled in place, register number first where the chip has registers,
// value bytes after it.
std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list) {
    return list;
}

}  // namespace

TEST(RegisterChip, LayoutsTakeARegisterAndOneValueOrTheOneValue) {
    struct Case {
        const char* name;
        RegisterChip::Layout layout;
        std::vector<uint8_t> write;
        uint8_t reg;
        uint16_t value;
    };
    const Case cases[] = {
        {"byte registers (a port expander's range code)", {true, 1, false}, bytes({2, 0xC7}), 2, 0xC7},
        {"little-endian word registers", {true, 2, false}, bytes({6, 0x34, 0x12}), 6, 0x1234},
        {"big-endian word registers", {true, 2, true}, bytes({0x31, 0x12, 0x34}), 0x31, 0x1234},
        {"one big-endian word", {false, 2, true}, bytes({0xAB, 0xCD}), 0, 0xABCD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterChip chip(c.layout);
        EXPECT_EQ(chip.write(c.write), kI2cAcknowledged);
        // The value is assembled in the layout's byte order: {6, 0x34, 0x12} little-endian and
        // {0x31, 0x12, 0x34} big-endian both give 0x1234.
        EXPECT_EQ(chip.value(c.reg), c.value);
        // A read gives the value of the register last written or pointed at, in the chip's order.
        std::vector<uint8_t> read(static_cast<std::size_t>(c.layout.width));
        // A register number alone moves the pointer and carries no value. The chip without
        // registers has no pointer to move, so it is read straight away.
        if (c.layout.hasRegisters) {
            EXPECT_EQ(chip.write(bytes({c.reg})), kI2cAcknowledged);
        }
        EXPECT_EQ(chip.read(read), kI2cAcknowledged);
        // The last width bytes of the write are its value bytes, so {6, 0x34, 0x12} must read back
        // as {0x34, 0x12}; without registers that is the whole write.
        EXPECT_EQ(read, std::vector<uint8_t>(c.write.end() - c.layout.width, c.write.end()));
        // A value of the wrong width and a read of the wrong length are not acknowledged.
        std::vector<uint8_t> longer = c.write;
        longer.push_back(0);
        EXPECT_EQ(chip.write(longer), kI2cNotAcknowledged);
        read.push_back(0);
        EXPECT_EQ(chip.read(read), kI2cNotAcknowledged);
        EXPECT_EQ(chip.value(c.reg), c.value);
        // Only the first write counts: the pointer write, the reads and the write of the wrong
        // width leave no entry.
        EXPECT_EQ(chip.log().size(), 1u);
    }
}

TEST(RegisterChip, KnobsRefuseWritesOrEveryTransferAndTheLogKeepsEveryWrite) {
    RegisterChip chip({true, 1, false}, {{2, 0x10}});
    EXPECT_EQ(chip.value(2), 0x10);
    // The 2 is a number of writes, not a register: the next two are refused and the third, to the
    // same register, is taken.
    chip.failWrites(2);
    EXPECT_EQ(chip.write(bytes({2, 0x21})), kI2cNotAcknowledged);
    EXPECT_EQ(chip.write(bytes({2, 0x22})), kI2cNotAcknowledged);
    EXPECT_EQ(chip.value(2), 0x10) << "a refused write changes nothing";
    EXPECT_EQ(chip.write(bytes({2, 0x23})), kI2cAcknowledged);
    EXPECT_EQ(chip.value(2), 0x23);

    chip.setAnswers(false);
    std::array<uint8_t, 1> read{};
    EXPECT_EQ(chip.write(bytes({2, 0x24})), kI2cNotAcknowledged);
    EXPECT_EQ(chip.read(read), kI2cNotAcknowledged);
    EXPECT_EQ(chip.value(2), 0x23);
    chip.setAnswers(true);
    // No pointer is written again: register 2 is still selected and kept its value while the chip
    // was silent.
    EXPECT_EQ(chip.read(read), kI2cAcknowledged);
    EXPECT_EQ(read[0], 0x23);

    // Writes not answered at all never reached the chip; refused ones are logged as refused.
    const auto log = chip.log();
    // Must hold before the loop, which indexes three-element arrays by the log's size. The write
    // of 0x24 met a silent chip and is absent.
    ASSERT_EQ(log.size(), 3u);
    const std::array<uint16_t, 3> values{0x21, 0x22, 0x23};
    const std::array<bool, 3> acknowledged{false, false, true};
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].reg, 2);
        EXPECT_EQ(log[i].value, values[i]);
        EXPECT_EQ(log[i].acknowledged, acknowledged[i]);
    }
    // Not strictly less, as two writes in quick succession may carry the same time.
    EXPECT_LE(log[0].at, log[2].at);
}

TEST(RegisterChip, RegistersOfListedWidthsAnswerAloneAndPresetValuesAreNotLogged) {
    // The last list pairs registers with their widths in bytes, which replace the layout's single
    // byte; the layout's little-endian order still applies.
    RegisterChip chip({true, 1, false}, {{16, 0x02000200}}, {{16, 4}, {22, 5}, {29, 1}, {32, 2}});
    struct Case {
        const char* name;
        std::vector<uint8_t> write;
        uint8_t reply;
    };
    const Case cases[] = {
        {"five bytes", bytes({22, 0x00, 0x24, 0x08, 0x00, 0x08}), kI2cAcknowledged},
        {"one byte", bytes({29, 1}), kI2cAcknowledged},
        {"one byte too many", bytes({29, 1, 0}), kI2cNotAcknowledged},
        {"a word", bytes({32, 0xAA, 0x00}), kI2cAcknowledged},
        {"a register not listed", bytes({27, 0, 0}), kI2cNotAcknowledged},
        {"its pointer alone", bytes({27}), kI2cNotAcknowledged},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chip.write(c.write), c.reply) << c.name;
    // The lowest byte comes first, so 00 24 08 00 08 reads as 0x0800082400, a value that needs
    // more than 32 bits.
    EXPECT_EQ(chip.value(22), 0x0800082400U);
    EXPECT_EQ(chip.value(29), 1U);
    EXPECT_EQ(chip.value(32), 170U);

    std::array<uint8_t, 4> version{};
    ASSERT_EQ(chip.write(bytes({16})), kI2cAcknowledged);
    EXPECT_EQ(chip.read(version), kI2cAcknowledged);
    EXPECT_EQ(version, (std::array<uint8_t, 4>{0x00, 0x02, 0x00, 0x02}));
    std::array<uint8_t, 2> shorter{};
    EXPECT_EQ(chip.read(shorter), kI2cNotAcknowledged) << "a read of another width";
    const std::size_t logged = chip.log().size();
    chip.preset(16, 0x01000200);
    // The refused short read left register 16 selected, so the preset value shows at once; only
    // the top byte, sent last, differs.
    EXPECT_EQ(chip.read(version), kI2cAcknowledged);
    EXPECT_EQ(version, (std::array<uint8_t, 4>{0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(chip.log().size(), logged);
}
