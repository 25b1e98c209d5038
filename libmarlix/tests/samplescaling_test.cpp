#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rawsamples.h"
#include "base/samplescaling.h"

using namespace Marlix::Common;

namespace {

// A record that holds every code of T several times over.
template <class T>
std::vector<unsigned char> everyCodeRepeated(std::uint64_t& count) {
    constexpr std::uint64_t kCodes = std::uint64_t{1} << (8 * sizeof(T));
    count = 5 * kCodes + 3;
    std::vector<unsigned char> bytes(count * sizeof(T));
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto pattern = static_cast<T>((i * 40503u) % kCodes);
        std::memcpy(bytes.data() + i * sizeof(T), &pattern, sizeof(T));
    }
    return bytes;
}

// Each sample of a long record scales to the very bits the same code gives alone.
template <class T>
void expectLongRecordsScaleAsSingleSamples(const RawScaling& scaling) {
    std::uint64_t count = 0;
    const std::vector<unsigned char> raw = everyCodeRepeated<T>(count);
    std::vector<float> values(count);
    ASSERT_TRUE(scaleRawSamples(scaling, raw.data(), values.data(), count));
    for (std::uint64_t i = 0; i < count; ++i) {
        float alone = 0;
        ASSERT_TRUE(scaleRawSamples(scaling, raw.data() + i * sizeof(T), &alone, 1));
        ASSERT_EQ(std::memcmp(&values[i], &alone, sizeof(float)), 0)
            << "sample " << i << ": " << values[i] << " against " << alone;
    }
}

}  // namespace

TEST(SampleScaling, LongRecordsGiveEverySampleTheBitsOfItsCodeAlone) {
    struct Case {
        RawScaling scaling;
    };
    const Case cases[] = {
        {{kRawTypeInt16, 0, 0x7FFF, true, 2.0, 1.0, 0.0}},
        {{kRawTypeInt16, 0xFFF0, 0x7FF0, false, 0.2, 10.0, -0.5}},
        {{kRawTypeUInt16, 0x8000, 0xFFFF, false, 20.0, 1.0, 0.0}},
        {{kRawTypeUInt16, 0x1234, 0x1234, true, 8.0, -1.0, 3.0}},
        {{kRawTypeUInt8, 0x80, 0xFF, false, 0.8, 2.5, 0.125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.scaling.type << " zero " << c.scaling.zero);
        switch (c.scaling.type) {
            case kRawTypeInt16:
                expectLongRecordsScaleAsSingleSamples<std::int16_t>(c.scaling);
                break;
            case kRawTypeUInt16:
                expectLongRecordsScaleAsSingleSamples<std::uint16_t>(c.scaling);
                break;
            default:
                expectLongRecordsScaleAsSingleSamples<std::uint8_t>(c.scaling);
                break;
        }
    }
}

TEST(SampleScaling, SignedCodesScaleAroundTheirZero) {
    const RawScaling scaling{kRawTypeInt16, 0, 0x7FFF, true, 1.0, 1.0, 0.0};
    const std::int16_t codes[] = {-32768, -1, 0, 1, 32767};
    float values[5] = {};
    ASSERT_TRUE(scaleRawSamples(scaling, codes, values, 5));
    EXPECT_FLOAT_EQ(values[0], -32768.0f / 32767.0f);
    EXPECT_FLOAT_EQ(values[1], -1.0f / 32767.0f);
    EXPECT_EQ(values[2], 0.0f);
    EXPECT_FLOAT_EQ(values[3], 1.0f / 32767.0f);
    EXPECT_EQ(values[4], 1.0f);
}

// A fetch scales its record in pieces; the values must be those of the record scaled at once, long
// or short.
TEST(SampleScaling, ARecordScaledInPiecesGetsTheValuesOfTheWholeRecord) {
    const RawScaling scalings[] = {
        {kRawTypeInt16, 0xFFF0, 0x7FF0, false, 0.2, 10.0, -0.5},
        {kRawTypeUInt16, 0x8000, 0xFFFF, false, 20.0, 1.0, 0.0},
        {kRawTypeUInt8, 0x80, 0xFF, false, 0.8, 2.5, 0.125},
    };
    for (const RawScaling& scaling : scalings) {
        std::uint64_t count = 0;
        const std::vector<unsigned char> raw = scaling.type == kRawTypeInt16    ? everyCodeRepeated<std::int16_t>(count)
                                               : scaling.type == kRawTypeUInt16 ? everyCodeRepeated<std::uint16_t>(count)
                                                                                : everyCodeRepeated<std::uint8_t>(count);
        const std::size_t size = scaling.type == kRawTypeUInt8 ? 1 : 2;
        for (const std::uint64_t length : {count, std::uint64_t{1000}}) {
            SCOPED_TRACE(testing::Message() << "type " << scaling.type << ", " << length << " samples");
            std::vector<float> whole(length);
            ASSERT_TRUE(scaleRawSamples(scaling, raw.data(), whole.data(), length));
            const RawScaler scaler(scaling);
            ASSERT_TRUE(scaler.scalable());
            std::vector<float> pieces(length);
            for (std::uint64_t at = 0, piece = 1; at < length; at += piece, piece = piece * 3 + 1) {
                piece = std::min(piece, length - at);
                scaler.scale(raw.data() + at * size, pieces.data() + at, piece);
            }
            ASSERT_EQ(std::memcmp(whole.data(), pieces.data(), length * sizeof(float)), 0);
        }
    }
}

TEST(SampleScaling, AScalerOfATypeItCannotScaleWritesNothing) {
    const RawScaler scaler({2, 0, 0x7F, true, 1.0, 1.0, 0.0});
    EXPECT_FALSE(scaler.scalable());
    const std::uint8_t codes[] = {1, 2};
    float values[] = {7.0f, 7.0f};
    scaler.scale(codes, values, 2);
    EXPECT_EQ(values[0], 7.0f);
    EXPECT_EQ(values[1], 7.0f);
}

namespace {

struct WordCodeCase {
    std::uint32_t type;
    std::uint32_t shift;
    bool clip;
    std::int64_t minimum;
    std::int64_t maximum;
};

// The codes the samples would become copied out of the words, shifted and clamped one pass each.
std::vector<unsigned char> wordCodesPassByPass(const std::vector<std::uint16_t>& words, const WordCodeCase& c) {
    const bool bytes = c.type == kRawTypeUInt8;
    std::vector<unsigned char> codes(words.size() * (bytes ? 1 : 2));
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (bytes)
            codes[i] = static_cast<unsigned char>(words[i] >> 8);
        else
            std::memcpy(codes.data() + 2 * i, &words[i], 2);
    }
    const std::uint32_t shift = bytes ? c.shift - 8 : c.shift;
    EXPECT_TRUE(shiftDataRight(codes.data(), c.type, words.size(), shift));
    if (c.clip) {
        EXPECT_TRUE(clampDataInt(codes.data(), c.type, words.size(), c.minimum, c.maximum));
    }
    return codes;
}

}  // namespace

// Every word, at an odd address and an odd count, decodes in one pass to the codes the separate
// copy, shift and clamp give, clamped bounds beyond the type or crossed included.
TEST(SampleScaling, WordCodesDecodeInOnePassAsCopiedShiftedAndClamped) {
    const WordCodeCase cases[] = {
        {kRawTypeUInt16, 0, false, 0, 0},        {kRawTypeUInt16, 4, true, 16, 4000},
        {kRawTypeUInt16, 2, true, 9000, 100},    {kRawTypeUInt16, 3, true, -7, 70000},
        {kRawTypeUInt16, 16, false, 0, 0},       {kRawTypeUInt8, 8, true, 3, 250},
        {kRawTypeUInt8, 8, true, -5, 1000},      {kRawTypeUInt8, 9, false, 0, 0},
    };
    std::vector<std::uint16_t> words(65536 + 5);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i * 40503u);
    std::vector<unsigned char> unaligned(2 * words.size() + 1);
    std::memcpy(unaligned.data() + 1, words.data(), 2 * words.size());
    for (const WordCodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", shift " << c.shift << ", bounds " << c.minimum << ".."
                                        << c.maximum << (c.clip ? "" : " unused"));
        const std::vector<unsigned char> expected = wordCodesPassByPass(words, c);
        WordCodes codes{c.type, c.shift, 0, c.type == kRawTypeUInt8 ? 255 : 65535};
        if (c.clip) {
            codes.low = c.minimum;
            codes.high = c.maximum;
            ASSERT_TRUE(clampBoundsInt(c.type, codes.low, codes.high));
        }
        std::vector<unsigned char> decoded(expected.size() + 1, 0xA5);
        ASSERT_TRUE(decodeWordCodes(unaligned.data() + 1, codes, decoded.data() + 1, words.size()));
        EXPECT_EQ(decoded.front(), 0xA5) << "nothing written before the codes";
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.begin() + 1));
    }
    std::uint16_t code = 0;
    EXPECT_FALSE(decodeWordCodes(words.data(), WordCodes{kRawTypeInt16, 0, 0, 0}, &code, 1));
}
