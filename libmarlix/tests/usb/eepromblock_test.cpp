/*
 * Checks the signed data block that starts at EEPROM address 9: four check bytes, a four-byte
 * total stored low byte first, then the data from address 17. The total counts the eight header
 * bytes too, so 4 data bytes store 12. The tests go through an emulated FX2 and an in-memory
 * controller, then look at the raw EEPROM bytes and the request log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "usb/eepromblock.h"
#include "usb/fx2bench.h"
#include "usb/memoryeeprom.h"

using namespace Marlix;
using namespace Marlix::Testing;
using ::testing::ElementsAre;

namespace {

const Bytes kData{0x01, 0x02, 0x03, 0x04};

// The same data gets a different check value on each controller, while the total and the data
// bytes after it are identical.
TEST(EepromBlock, CheckValueFollowsTheController) {
    Fx2Bench bench(kVk7Firmware, "VK7", Bytes(4096, 0xFF));
    FX2& fx2 = bench.controllerObject();
    ASSERT_TRUE(writeEepromBlock(fx2, kData.data(), 4));
    EXPECT_THAT(bench.eepromAt(9, 12), ElementsAre(0x4E, 0xE2, 0xFD, 0x69, 0x0C, 0, 0, 0, 1, 2, 3, 4));

    ObjectRef<MemoryEepromFX> other(new MemoryEepromFX());
    ASSERT_TRUE(writeEepromBlock(*other, kData.data(), 4));
    EXPECT_THAT(Bytes(other->eeprom.begin() + 9, other->eeprom.begin() + 21),
                ElementsAre(0xF7, 0xEE, 0xF5, 0xA5, 0x0C, 0, 0, 0, 1, 2, 3, 4));

    for (AbstractFX* controller : {static_cast<AbstractFX*>(&fx2), static_cast<AbstractFX*>(other.get())}) {
        EXPECT_TRUE(compareEepromBlock(*controller, kData.data(), 4));
        const Bytes changed{0x01, 0x02, 0x03, 0x05};
        EXPECT_FALSE(compareEepromBlock(*controller, changed.data(), 4));
    }
}

TEST(EepromBlock, LengthLimitIsCheckedBeforeAnyRequest) {
    const Bytes data(4080, 0x5A);
    ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX());
    // The block would end at 9 + 8 + 4080 = 4097, one byte past the 4096-byte EEPROM; 4079 is the
    // most that fits.
    EXPECT_FALSE(writeEepromBlock(*fx, data.data(), 4080));
    EXPECT_FALSE(compareEepromBlock(*fx, data.data(), 4080));
    // Would wrap to a small total if the sum were truncated to 32 bits.
    EXPECT_FALSE(writeEepromBlock(*fx, data.data(), UINT32_MAX - 4));
    // In 32 bits, 4294967291 + 8 would come out as 3.
    EXPECT_FALSE(compareEepromBlock(*fx, data.data(), UINT32_MAX - 4));
    EXPECT_TRUE(fx->requests.empty());

    EXPECT_TRUE(writeEepromBlock(*fx, data.data(), 4079));
    EXPECT_TRUE(compareEepromBlock(*fx, data.data(), 4079));
    EXPECT_EQ(fx->eeprom.back(), 0x5A);
}

TEST(EepromBlock, ReadDeliversNoMoreThanTheStoredTotal) {
    ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX());
    // Cells hold the low byte of their own address, so data read from address 17 on must start
    // with the value 17.
    for (std::size_t i = 0; i < fx->eeprom.size(); ++i)
        fx->eeprom[i] = static_cast<uint8_t>(i);
    struct Row {
        uint32_t total;
        uint32_t requested;
        uint32_t delivered;
    };
    // Delivered is the smaller of total - 8 and the requested length: 58 - 8 = 50 in the first
    // row. A total of 8 or less delivers nothing, yet the read still succeeds.
    const Row rows[] = {{58, 100, 50}, {58, 20, 20}, {8, 100, 0}, {3, 100, 0}};
    for (const Row& row : rows) {
        fx->eeprom[13] = static_cast<uint8_t>(row.total);
        fx->eeprom[14] = fx->eeprom[15] = fx->eeprom[16] = 0;
        Bytes out(row.requested, 0xEE);
        uint32_t length = row.requested;
        ASSERT_TRUE(readEepromBlock(*fx, out.data(), length)) << row.total;
        EXPECT_EQ(length, row.delivered) << row.total;
        for (uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(out[i], static_cast<uint8_t>(17 + i));
        // After a short read the byte behind the delivered ones must still be 0xEE. A full read
        // leaves no such byte in the buffer, so the first data byte is checked again instead.
        EXPECT_EQ(out[length == row.requested ? 0 : length], length == row.requested ? 17 : 0xEE);
    }
    ObjectRef<MemoryEepromFX> tooSmall(new MemoryEepromFX(Bytes(12, 0)));
    uint32_t length = 4;
    EXPECT_FALSE(readEepromBlock(*tooSmall, nullptr, length));
}

TEST(EepromBlock, SignedBlockTotalOutOfRangeStopsAfterTheHeader) {
    // 7 is less than the header itself, and 4097 is one over the limit passed to the read.
    for (const uint32_t total : {7u, 4097u}) {
        ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX(Bytes(8192, 0)));
        fx->eeprom[13] = static_cast<uint8_t>(total);
        fx->eeprom[14] = static_cast<uint8_t>(total >> 8);
        EXPECT_EQ(readSignedIffBlock(*fx, 9, 4096).get(), nullptr) << total;
        ASSERT_EQ(fx->requests.size(), 1u) << total;
        EXPECT_FALSE(fx->requests[0].write);
        EXPECT_EQ(fx->requests[0].address, 9);
        EXPECT_EQ(fx->requests[0].length, 8u);
    }
}

TEST(EepromBlock, UnreadableEepromGivesNothing) {
    // Four bytes end before the header's address, so not even the total can be read.
    ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX(Bytes(4, 0)));
    EXPECT_EQ(readEepromIff(*fx).get(), nullptr);
    uint32_t length = 4;
    Bytes out(4);
    EXPECT_FALSE(readEepromBlock(*fx, out.data(), length));
    EXPECT_FALSE(compareEepromBlock(*fx, kData.data(), 4));
}

}  // namespace
