/*
 * Checks the 32-byte text record an FX2 keeps at EEPROM address 0xFE0: four check bytes, a length
 * byte, then up to 27 characters padded with zeros. The record tests build and parse it in plain
 * memory. The EEPROM tests write and read it through an emulated instrument, and also cover its
 * clash with the signed data block, which starts at address 9 and can grow over the record. In
 * such a clash the block wins and the text reads as absent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "usb/eepromblock.h"
#include "usb/eepromtext.h"
#include "usb/fx2bench.h"
#include "usb/memoryeeprom.h"

using namespace Marlix;
using namespace Marlix::Testing;
using ::testing::ElementsAreArray;

namespace {

Bytes erased() { return Bytes(4096, 0xFF); }

TEST(EepromTextRecord, LayoutAndRoundTrip) {
    std::array<uint8_t, 32> record{};
    buildEepromTextRecord(record, "Bench 3");
    Bytes expected{0xBF, 0x08, 0xB8, 0x99, 0x07, 'B', 'e', 'n', 'c', 'h', ' ', '3'};
    expected.resize(32, 0);
    EXPECT_THAT(record, ElementsAreArray(expected));
    std::string text;
    ASSERT_TRUE(parseEepromTextRecord(record, text));
    EXPECT_EQ(text, "Bench 3");
}

TEST(EepromTextRecord, ReadsAsAbsentWhenTheRecordIsSpoilt) {
    std::array<uint8_t, 32> empty{};
    buildEepromTextRecord(empty, "");
    // Parsing an empty record succeeds and must replace the old content, which sets it apart from
    // a record that is absent.
    std::string text = "left over";
    EXPECT_TRUE(parseEepromTextRecord(empty, text));
    EXPECT_EQ(text, "");

    // A length byte above 27 with a matching check value: written by the unchecked builder.
    std::array<uint8_t, 32> tooLong{};
    // The unchecked builder stores 28 as the length although 27 characters fit after the five
    // leading bytes, so the parser has to reject the length itself.
    buildEepromTextRecord(tooLong, std::string(28, 'x'));
    EXPECT_FALSE(parseEepromTextRecord(tooLong, text));
    std::array<uint8_t, 32> longest{};
    buildEepromTextRecord(longest, std::string(27, 'y'));
    EXPECT_TRUE(parseEepromTextRecord(longest, text));
    EXPECT_EQ(text, std::string(27, 'y'));

    std::array<uint8_t, 32> wrongCheck{};
    buildEepromTextRecord(wrongCheck, "Bench 3");
    // One flipped bit in the check value is enough to make the record absent.
    wrongCheck[0] ^= 0x80;
    EXPECT_FALSE(parseEepromTextRecord(wrongCheck, text));
    std::array<uint8_t, 32> erasedRecord;
    // An erased record has the length byte 0xFF, far above 27, and no matching check value.
    erasedRecord.fill(0xFF);
    EXPECT_FALSE(parseEepromTextRecord(erasedRecord, text));
}

TEST(EepromTextRecord, ALongTextStaysInsideTheRecord) {
    const std::string text(40, 'L');
    auto record = std::make_unique<uint8_t[]>(32);  // asan sees any byte beyond
    buildEepromTextRecord(EepromTextRecord(record.get(), 32), text);
    // The length byte keeps the full 40 while the copied text stops after 27 characters, at the
    // end of the record.
    EXPECT_EQ(record[4], 40);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.get() + 5), 27), std::string(27, 'L'));

    // The record is the first 32 bytes of a larger array, so an overrun would change the 0xEE
    // bytes behind it.
    std::array<uint8_t, 40> guarded;
    guarded.fill(0xEE);
    buildEepromTextRecord(EepromTextRecord(guarded.data(), 32), text);
    EXPECT_THAT(std::span(guarded).subspan(32), ::testing::Each(0xEE));

    std::array<uint8_t, 32> checked;
    checked.fill(0xAB);
    // The checked builder stops at 20 characters, below the 27 the layout could hold, and a
    // refusal leaves the record's old bytes as they were.
    EXPECT_FALSE(buildEepromTextRecordChecked(checked, std::string(21, 'c')));
    EXPECT_THAT(checked, ::testing::Each(0xAB));
    EXPECT_TRUE(buildEepromTextRecordChecked(checked, std::string(20, 'c')));
}

TEST(EepromText, WrittenAndReadAtItsAddressOnAnFx2) {
    Fx2Bench bench(kVk7Firmware, "VK7", erased());
    FX2& fx2 = bench.controllerObject();
    ASSERT_TRUE(writeEepromText(fx2, "Bench 3"));
    Bytes expected{0xBF, 0x08, 0xB8, 0x99, 0x07, 'B', 'e', 'n', 'c', 'h', ' ', '3'};
    expected.resize(32, 0);
    EXPECT_EQ(bench.eepromAt(0xFE0, 32), expected);
    std::string text;
    ASSERT_TRUE(readEepromText(fx2, text));
    EXPECT_EQ(text, "Bench 3");

    const std::string twenty(20, 'T');
    ASSERT_TRUE(writeEepromText(fx2, twenty));
    // Address 0xFE4 is the record's length byte.
    EXPECT_EQ(bench.eepromAt(0xFE0 + 4, 1), Bytes{20});
    ASSERT_TRUE(readEepromText(fx2, text));
    EXPECT_EQ(text, twenty);

    bench.device->clearRequestLog();
    // 21 characters are refused before any command goes out, so the record of 20 stays in place.
    EXPECT_FALSE(writeEepromText(fx2, std::string(21, 'T')));
    EXPECT_TRUE(bench.commands().empty());
    EXPECT_EQ(bench.eepromAt(0xFE0 + 4, 1), Bytes{20});
}

TEST(EepromText, OnlyAnFx2HasATextAddress) {
    ObjectRef<MemoryEepromFX> other(new MemoryEepromFX());
    // Without a text address, reading and writing must both fail before they touch the EEPROM,
    // which the empty request log shows.
    uint16_t address = 0;
    EXPECT_FALSE(eepromTextAddress(*other, address));
    std::string text;
    EXPECT_FALSE(readEepromText(*other, text));
    EXPECT_FALSE(writeEepromText(*other, "Bench 3"));
    EXPECT_TRUE(other->requests.empty());
}

TEST(EepromText, YieldsToABlockThatReachesIt) {
    Fx2Bench bench(kVk7Firmware, "VK7", erased());
    FX2& fx2 = bench.controllerObject();
    ASSERT_TRUE(writeEepromText(fx2, "Bench 3"));

    // The largest block ends at the last EEPROM byte, over the text record.
    const Bytes data(4079, 0x3C);
    // The block runs to 9 + 8 + 4079 = 4096, so it covers the record at 4064 to 4095.
    ASSERT_TRUE(writeEepromBlock(fx2, data.data(), 4079));
    std::string text;
    EXPECT_FALSE(readEepromText(fx2, text));
    bench.device->clearRequestLog();
    EXPECT_FALSE(writeEepromText(fx2, "Bench 4"));
    // Commands that read are allowed here, since the block has to be looked at first; 0x02 is the
    // write command.
    for (const Bytes& command : bench.commands())
        EXPECT_NE(command.front(), 0x02) << "no EEPROM write";
    EXPECT_TRUE(compareEepromBlock(fx2, data.data(), 4079));
    EXPECT_EQ(bench.eepromAt(0xFE0, 32), Bytes(32, 0x3C));

    // A block that ends before the record leaves it alone.
    const Bytes small(100, 0x11);
    // This block ends at 9 + 8 + 100 = 117, far below 4064, so block and text can both be valid.
    ASSERT_TRUE(writeEepromBlock(fx2, small.data(), 100));
    ASSERT_TRUE(writeEepromText(fx2, "Bench 5"));
    ASSERT_TRUE(readEepromText(fx2, text));
    EXPECT_EQ(text, "Bench 5");
    EXPECT_TRUE(compareEepromBlock(fx2, small.data(), 100));
}

}  // namespace
