// The header's raw-type names against the library's raw sample table: each name's bit stands for
// the raw type whose width and signedness the name promises.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>

#include "base/rawsamples.h"
#include "libmarlix.h"

namespace {

// Checks each raw-type constant of the public header against the library's own sample functions. A
// table pairs every constant with the byte width and kind its name promises; the test turns the
// constant's single bit into a raw type number and asks the library for that type's size, minimum,
// maximum and zero. A constant bound to the wrong type then fails on width or on kind.
struct RawTypeName {
    const char* name;
    uint32_t bit;
    uint32_t bytes;
    enum { Signed, MidScale, Floating } kind;
};

TEST(HeaderValues, EachRawTypeNameIsTheRawTypeItNames) {
    const RawTypeName names[] = {
        {"INT8", MARLIX_DATARAWTYPE_INT8, 1, RawTypeName::Signed},
        {"INT16", MARLIX_DATARAWTYPE_INT16, 2, RawTypeName::Signed},
        {"INT32", MARLIX_DATARAWTYPE_INT32, 4, RawTypeName::Signed},
        {"INT64", MARLIX_DATARAWTYPE_INT64, 8, RawTypeName::Signed},
        {"UINT8", MARLIX_DATARAWTYPE_UINT8, 1, RawTypeName::MidScale},
        {"UINT16", MARLIX_DATARAWTYPE_UINT16, 2, RawTypeName::MidScale},
        {"UINT32", MARLIX_DATARAWTYPE_UINT32, 4, RawTypeName::MidScale},
        {"UINT64", MARLIX_DATARAWTYPE_UINT64, 8, RawTypeName::MidScale},
        {"FLOAT", MARLIX_DATARAWTYPE_FLOAT, 4, RawTypeName::Floating},
        {"DOUBLE", MARLIX_DATARAWTYPE_DOUBLE, 8, RawTypeName::Floating},
    };
    namespace raw = Marlix::Common;
    std::set<uint32_t> bits;
    for (const RawTypeName& n : names) {
        SCOPED_TRACE(n.name);
        // Stops the test rather than going on: with no bit set or several, the trailing-zero count
        // below would name a type that the constant doesn't stand for alone.
        ASSERT_EQ(std::popcount(n.bit), 1);
        // The insert reports false for a bit seen before, so two names sharing one bit fail here.
        EXPECT_TRUE(bits.insert(n.bit).second);
        // The interface reports raw type t as the bit 1 << (t - 2).
        const auto type = static_cast<uint32_t>(std::countr_zero(n.bit)) + 2;
        EXPECT_EQ(raw::dataRawTypeSize(type), n.bytes);
        switch (n.kind) {
            case RawTypeName::Signed:
                EXPECT_LT(raw::dataRawValueMinInt(type), 0);
                EXPECT_EQ(raw::dataRawValueZeroInt(type), 0u);
                break;
            case RawTypeName::MidScale:
                EXPECT_EQ(raw::dataRawValueMinInt(type), 0);
                // Zero lies at mid-scale: a maximum of 255 gives 127 + 1 = 128. Halving before
                // adding keeps the 64-bit maximum from wrapping to 0.
                EXPECT_EQ(raw::dataRawValueZeroInt(type), (raw::dataRawValueMaxInt(type) >> 1) + 1);
                break;
            case RawTypeName::Floating:
                // Floating types report an integer maximum of 0, so their sign is checked through
                // the floating-point minimum.
                EXPECT_EQ(raw::dataRawValueMaxInt(type), 0u);
                EXPECT_LT(raw::dataRawValueMin(type), 0.0);
                break;
        }
    }
}

}  // namespace
