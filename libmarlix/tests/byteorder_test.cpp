// Words read and written in a stated byte order, whatever the host's.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "base/byteorder.h"

using namespace Marlix;

namespace {

// All bytes differ, so a swapped order shows, and there is one more than the widest word needs, so
// a read taken from the wrong end shows too.
constexpr std::array<std::uint8_t, 9> kBytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFF};

TEST(ByteOrder, ReadsEachWidthInEachOrderFromTheFrontOfTheSpan) {
    EXPECT_EQ(readLE16(kBytes), 0x2301u);
    EXPECT_EQ(readBE16(kBytes), 0x0123u);
    EXPECT_EQ(readLE32(kBytes), 0x67452301u);
    EXPECT_EQ(readBE32(kBytes), 0x01234567u);
    EXPECT_EQ(readLE64(kBytes), 0xEFCDAB8967452301u);
    EXPECT_EQ(readBE64(kBytes), 0x0123456789ABCDEFu);
    // The span left is AB CD EF FF, which puts 0xFF in the top byte, where a sign extension would
    // show.
    EXPECT_EQ(readLE32(std::span(kBytes).subspan(5)), 0xFFEFCDABu) << "the top byte set stays unsigned";
}

TEST(ByteOrder, WritesOnlyItsWidthAndReadsBackWhatItWrote) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, so each row can carry its
        // own writer and value.
        void (*write)(std::span<std::uint8_t>);
        std::array<std::uint8_t, 9> expected;
    };
    const Case cases[] = {
        {"LE16", [](std::span<std::uint8_t> b) { writeLE16(b, 0xA1B2); }, {0xB2, 0xA1, 0, 0, 0, 0, 0, 0, 0}},
        {"BE16", [](std::span<std::uint8_t> b) { writeBE16(b, 0xA1B2); }, {0xA1, 0xB2, 0, 0, 0, 0, 0, 0, 0}},
        {"LE32",
         [](std::span<std::uint8_t> b) { writeLE32(b, 0xA1B2C3D4); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0, 0}},
        {"BE32",
         [](std::span<std::uint8_t> b) { writeBE32(b, 0xA1B2C3D4); },
         {0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0}},
        {"LE64",
         [](std::span<std::uint8_t> b) { writeLE64(b, 0x0102030405060708); },
         {8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"BE64",
         [](std::span<std::uint8_t> b) { writeBE64(b, 0x0102030405060708); },
         {1, 2, 3, 4, 5, 6, 7, 8, 0}},
    };
    for (const Case& c : cases) {
        // Zeroed for each case, so a byte written past the width differs from the trailing zeros
        // expected.
        std::array<std::uint8_t, 9> bytes{};
        c.write(bytes);
        EXPECT_EQ(bytes, c.expected) << c.name;
    }
    std::array<std::uint8_t, 8> bytes{};
    writeBE64(bytes, 0x8899AABBCCDDEEFF);
    EXPECT_EQ(readBE64(bytes), 0x8899AABBCCDDEEFFu);
    // Overwrites the first four of the eight bytes left by the write before it.
    writeLE32(bytes, 0xFFFFFFFE);
    EXPECT_EQ(readLE32(bytes), 0xFFFFFFFEu);
}

TEST(ByteOrder, ASpanShorterThanTheWordIsRefusedUntouched) {
    std::array<std::uint8_t, 3> bytes{1, 2, 3};
    EXPECT_THROW(readLE32(bytes), std::out_of_range);
    EXPECT_THROW(readBE64(bytes), std::out_of_range);
    EXPECT_THROW(writeLE32(bytes, 0xFFFFFFFF), std::out_of_range);
    // One byte remains for a two-byte word. The check below shows that the refused writes stored
    // nothing, not even the part that would fit.
    EXPECT_THROW(writeBE16(std::span(bytes).subspan(2), 0xFFFF), std::out_of_range);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 3>{1, 2, 3}));
    // A span of exactly the word's size is accepted.
    EXPECT_EQ(readBE16(std::span(bytes).subspan(1)), 0x0203u);
}

TEST(ByteOrder, AnyWidthFromOneToEightBytesRoundTripsInBothOrders) {
    for (std::size_t width = 1; width <= 8; ++width) {
        // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined. Width 3
        // gives 0xFFFFFF.
        const std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
        // For width 3 the big-endian read is the top three bytes, 0x012345, and the little-endian
        // one the low three, 0x452301.
        EXPECT_EQ(ByteOrder::readBig(kBytes, width), readBE64(kBytes) >> (64 - 8 * width)) << width;
        EXPECT_EQ(ByteOrder::readLittle(kBytes, width), readLE64(kBytes) & mask) << width;

        std::array<std::uint8_t, 9> big{};
        std::array<std::uint8_t, 9> little{};
        // A narrow write keeps the low bytes of the value: width 3 stores 66 77 88 in big-endian
        // order and 88 77 66 in little-endian.
        ByteOrder::writeBig(big, 0x1122334455667788, width);
        ByteOrder::writeLittle(little, 0x1122334455667788, width);
        EXPECT_EQ(ByteOrder::readBig(big, width), 0x1122334455667788 & mask) << width;
        EXPECT_EQ(ByteOrder::readLittle(little, width), 0x1122334455667788 & mask) << width;
        // The ninth element keeps this index valid at width 8.
        EXPECT_EQ(big[width], 0) << "wrote past its width " << width;
        EXPECT_EQ(little[width], 0) << "wrote past its width " << width;
        EXPECT_EQ(big[width - 1], 0x88) << "the low byte ends a big-endian word";
    }
}

// The exception type tells the two refusals apart: invalid_argument for a width outside 1 to 8,
// out_of_range for a valid width the span cannot hold.
TEST(ByteOrder, AWidthOutsideOneToEightOrBeyondTheSpanIsRefused) {
    std::array<std::uint8_t, 3> bytes{1, 2, 3};
    EXPECT_THROW(ByteOrder::readBig(kBytes, 0), std::invalid_argument);
    // kBytes does hold nine bytes, so it is the width that is refused here, not the span.
    EXPECT_THROW(ByteOrder::readLittle(kBytes, 9), std::invalid_argument);
    EXPECT_THROW(ByteOrder::writeBig(bytes, 0, 0), std::invalid_argument);
    EXPECT_THROW(ByteOrder::writeLittle(bytes, 0xFFFFFFFF, 4), std::out_of_range);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

}  // namespace
