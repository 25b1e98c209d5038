/*
 * Checks the conversion of raw sample codes to floats and the decoding of 16-bit words into codes,
 * mostly by comparing two routes to the same result bit for bit. Long records are compared with
 * single samples and with piecewise scaling, one-pass decoding with separate copy, shift and clamp
 * steps, and wider instruction sets with the baseline loops. Inputs run through every code of a
 * type, at odd addresses and odd lengths where loop heads and tails matter. Margins of a known
 * byte around the outputs show writes outside the requested range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rawsamples.h"
#include "base/samplescaling.h"

using namespace Marlix::Common;

namespace {

// A record that holds every code of T several times over.
template <class T>
std::vector<unsigned char> everyCodeRepeated(std::uint64_t& count) {
    // 256 codes for one byte and 65536 for two. T must be narrower than 64 bits, or the shift
    // would be undefined.
    constexpr std::uint64_t kCodes = std::uint64_t{1} << (8 * sizeof(T));
    // Five full rounds and three more samples, 1283 for one byte, so the length is odd and a loop
    // that takes blocks is left with a tail.
    count = 5 * kCodes + 3;
    std::vector<unsigned char> bytes(count * sizeof(T));
    for (std::uint64_t i = 0; i < count; ++i) {
        // 40503 is odd, so multiplying by it modulo a power of two permutes the codes: each run of
        // kCodes samples holds every code once, in scattered order. For one byte the first are 0,
        // 55, 110.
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
        // Compares bits, so that 0 and -0 differ and identical NaN patterns count as equal, which
        // == would get wrong both ways.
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
        // The sample type is a template argument, so the run-time type has to be mapped to it
        // here. The default branch stands for the 8-bit type, the only other one in the table.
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
    // With zero at 0 and the maximum at 0x7FFF, code 32767 gives exactly 1, while -32768 lies one
    // step further out and gives about -1.00003, not clamped to -1.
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
        // The full record and a short one of 1000, since the two lengths may be handled
        // differently.
        for (const std::uint64_t length : {count, std::uint64_t{1000}}) {
            SCOPED_TRACE(testing::Message() << "type " << scaling.type << ", " << length << " samples");
            std::vector<float> whole(length);
            ASSERT_TRUE(scaleRawSamples(scaling, raw.data(), whole.data(), length));
            // One scaler serves all the pieces, so nothing it keeps may depend on where a piece
            // starts.
            const RawScaler scaler(scaling);
            ASSERT_TRUE(scaler.scalable());
            std::vector<float> pieces(length);
            // The position moves on before the next size is worked out, so the pieces are 1, 4,
            // 13, 40, 121, 364 and so on. For 1000 samples those six cover 543, and the next,
            // 1093, is cut to the remaining 457.
            for (std::uint64_t at = 0, piece = 1; at < length; at += piece, piece = piece * 3 + 1) {
                piece = std::min(piece, length - at);
                // The raw offset is in bytes and the output offset in floats, so only the former
                // is multiplied by the sample size.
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
    // scale() reports nothing back, so a caller has to ask scalable() first; the two sevens show
    // that the output was left alone.
    scaler.scale(codes, values, 2);
    EXPECT_EQ(values[0], 7.0f);
    EXPECT_EQ(values[1], 7.0f);
}

namespace {

// The shift counts from the full 16-bit word even for the 8-bit type, and the bounds mean
// something only when `clip` is set.
struct WordCodeCase {
    std::uint32_t type;
    std::uint32_t shift;
    bool clip;
    std::int64_t minimum;
    std::int64_t maximum;
};

// The codes the samples would become copied out of the words, shifted and clamped one pass each.
std::vector<unsigned char> wordCodesPassByPass(const std::vector<std::uint16_t>& words, const WordCodeCase& c) {
    // For 8-bit codes the copy takes the high byte of each word, which already does eight places
    // of the shift.
    const bool bytes = c.type == kRawTypeUInt8;
    std::vector<unsigned char> codes(words.size() * (bytes ? 1 : 2));
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (bytes)
            codes[i] = static_cast<unsigned char>(words[i] >> 8);
        else
            std::memcpy(codes.data() + 2 * i, &words[i], 2);
    }
    // Takes off those eight places, so an 8-bit case needs a shift of at least 8 or this unsigned
    // difference wraps. With shift 9, word 0xABCD gives 0xAB, then 85, the same as 0xABCD >> 9.
    const std::uint32_t shift = bytes ? c.shift - 8 : c.shift;
    EXPECT_TRUE(shiftDataRight(codes.data(), c.type, words.size(), shift));
    if (c.clip) {
        EXPECT_TRUE(clampDataInt(codes.data(), c.type, words.size(), c.minimum, c.maximum));
    }
    return codes;
}

// The bounds include a crossed pair, 9000 to 100, and pairs reaching outside the type, such as -7
// to 70000. A shift of 16 moves every bit out of the word.
const WordCodeCase kWordCodeCases[] = {
    {kRawTypeUInt16, 0, false, 0, 0},     {kRawTypeUInt16, 4, true, 16, 4000},
    {kRawTypeUInt16, 2, true, 9000, 100}, {kRawTypeUInt16, 3, true, -7, 70000},
    {kRawTypeUInt16, 16, false, 0, 0},    {kRawTypeUInt8, 8, true, 3, 250},
    {kRawTypeUInt8, 8, true, -5, 1000},   {kRawTypeUInt8, 9, false, 0, 0},
};

bool wordCodesOf(const WordCodeCase& c, WordCodes& codes) {
    // Starts with the type's whole range as bounds, so that clamping changes nothing when the case
    // does not ask for it.
    codes = WordCodes{c.type, c.shift, 0, c.type == kRawTypeUInt8 ? 255 : 65535};
    if (!c.clip) {
        return true;
    }
    codes.low = c.minimum;
    codes.high = c.maximum;
    // The raw bounds may not fit the type, as -7 and 70000 do not, so they pass through here
    // before decoding uses them.
    return clampBoundsInt(c.type, codes.low, codes.high);
}

// Every 16-bit word, then a few more so that the count is odd.
std::vector<std::uint16_t> everyWordOnce() {
    // The odd factor below makes the first 65536 entries a permutation of all words; the last five
    // repeat the first five.
    std::vector<std::uint16_t> words(65536 + 5);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i * 40503u);
    return words;
}

}  // namespace

// Every word, at an odd address and an odd count, decodes in one pass to the codes the separate
// copy, shift and clamp give, clamped bounds beyond the type or crossed included.
TEST(SampleScaling, WordCodesDecodeInOnePassAsCopiedShiftedAndClamped) {
    const std::vector<std::uint16_t> words = everyWordOnce();
    // One spare byte in front, so that the words can start one past the vector's own start.
    std::vector<unsigned char> unaligned(2 * words.size() + 1);
    std::memcpy(unaligned.data() + 1, words.data(), 2 * words.size());
    for (const WordCodeCase& c : kWordCodeCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", shift " << c.shift << ", bounds " << c.minimum << ".."
                                        << c.maximum << (c.clip ? "" : " unused"));
        const std::vector<unsigned char> expected = wordCodesPassByPass(words, c);
        WordCodes codes;
        ASSERT_TRUE(wordCodesOf(c, codes));
        // The output is shifted by one byte as well, and the byte in front keeps its fill value
        // only if decoding does not write ahead of its start.
        std::vector<unsigned char> decoded(expected.size() + 1, 0xA5);
        ASSERT_TRUE(decodeWordCodes(unaligned.data() + 1, codes, decoded.data() + 1, words.size()));
        EXPECT_EQ(decoded.front(), 0xA5) << "nothing written before the codes";
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.begin() + 1));
    }
    std::uint16_t code = 0;
    // Signed 16-bit codes are not a type the word decoder takes, so it has to refuse instead of
    // producing output.
    EXPECT_FALSE(decodeWordCodes(words.data(), WordCodes{kRawTypeInt16, 0, 0, 0}, &code, 1));
}

namespace {

class SampleLoopsOfAnInstructionSet : public testing::TestWithParam<InstructionSet> {
  protected:
    void SetUp() override {
        // Relies on the enumerators being ordered from narrow to wide. Skipping in SetUp keeps the
        // test body from running at all, so no instruction is executed that the processor lacks.
        if (GetParam() > widestInstructionSet())
            GTEST_SKIP() << "the processor lacks the instruction set";
    }
};

// Outputs start off every vector boundary, within a margin on both sides filled with a byte that
// neither scaling nor decoding writes there.
constexpr std::size_t kMargin = 70;
constexpr unsigned char kUnwritten = 0xA5;

// The samples' bytes one byte past an aligned start, so that no sample lies on its natural boundary.
std::vector<unsigned char> oddlyPlaced(const void* samples, std::size_t bytes) {
    // The result is one byte longer than the samples; users start at data() + 1 and take that byte
    // off again when they work out a count.
    std::vector<unsigned char> placed(bytes + 1);
    std::memcpy(placed.data() + 1, samples, bytes);
    return placed;
}

template <class T>
std::vector<unsigned char> everyCodeOnce() {
    std::vector<T> codes(std::size_t{1} << (8 * sizeof(T)));
    // The same odd factor as above: every code appears exactly once, in scattered order.
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<T>(i * 40503u);
    return oddlyPlaced(codes.data(), codes.size() * sizeof(T));
}

std::vector<unsigned char> everyCodeOnceOfType(std::uint32_t type) {
    switch (type) {
        case kRawTypeInt16:
            return everyCodeOnce<std::int16_t>();
        case kRawTypeUInt16:
            return everyCodeOnce<std::uint16_t>();
        default:
            return everyCodeOnce<std::uint8_t>();
    }
}

std::vector<float> scaledBy(InstructionSet set, const RawScaling& scaling, const unsigned char* raw,
                            std::size_t count) {
    // The margins are returned along with the values, so comparing whole vectors also catches a
    // stray write on either side. 70 floats are 280 bytes, 8 past a multiple of 16.
    std::vector<float> values(count + 2 * kMargin);
    std::memset(values.data(), kUnwritten, values.size() * sizeof(float));
    RawScaler(scaling, set).scale(raw, values.data() + kMargin, count);
    return values;
}

std::vector<unsigned char> decodedBy(InstructionSet set, const WordCodes& codes, const unsigned char* words,
                                     std::size_t count) {
    const std::size_t size = codes.type == kRawTypeUInt8 ? 1 : 2;
    // The extra byte puts the first code at an odd offset for both sizes: 71 for one-byte codes
    // and 141 for two-byte ones.
    std::vector<unsigned char> decoded((count + 2 * kMargin) * size + 1, kUnwritten);
    EXPECT_TRUE(decodeWordCodes(words, codes, decoded.data() + kMargin * size + 1, count, set));
    return decoded;
}

// Bits, not values: a zero's sign counts. Elements count from the front margin's start.
template <class T>
testing::AssertionResult sameBits(const std::vector<T>& wide, const std::vector<T>& baseline) {
    if (wide.size() != baseline.size())
        return testing::AssertionFailure() << wide.size() << " elements against " << baseline.size();
    // Stops at the first difference. An index below kMargin points at a write in front of the
    // output, and one at or past kMargin plus the sample count at a write behind it. The unary
    // plus prints byte elements as numbers, not characters.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (std::memcmp(&wide[i], &baseline[i], sizeof(T)) != 0)
            return testing::AssertionFailure() << "element " << i << " of " << wide.size() << ": " << +wide[i]
                                               << " against " << +baseline[i];
    }
    return testing::AssertionSuccess();
}

}  // namespace

// Each instruction set's loops give the baseline's bits for every code, also where a fused multiply-add
// would not: some offsets cancel a product exactly whose rounding error a fused operation would keep.
// Short records from several starts run through the loops' heads and tails.
TEST_P(SampleLoopsOfAnInstructionSet, ScaleEveryCodeToTheBaselinesBits) {
    // In the third entry code 3 is multiplied by a rounded third, which rounds to 1, and the
    // offset of -1 leaves exactly 0. A fused operation would skip that rounding and leave a tiny
    // nonzero value, so the bits would differ.
    const RawScaling scalings[] = {
        {kRawTypeInt16, 0, 0x7FFF, true, 2.0, 1.0, 0.0},
        {kRawTypeInt16, 0xFFF0, 0x7FF0, false, 0.2, 10.0, -0.5},
        {kRawTypeInt16, 0, 3, true, 1.0, 1.0, -1.0},  // a third times 3 rounds to 1
        {kRawTypeUInt16, 0x8000, 0xFFFF, false, 20.0, 1.0, 0.0},
        {kRawTypeUInt16, 0x8000, 0x800A, true, 10.0, 0.1, -1.0},  // a tenth times 10 rounds to 1
        {kRawTypeUInt8, 0x80, 0xFF, false, 0.8, 2.5, 0.125},
        {kRawTypeUInt8, 0x80, 0x83, true, 1.0, 1.0, -1.0},
    };
    for (const RawScaling& scaling : scalings) {
        SCOPED_TRACE(testing::Message()
                     << "type " << scaling.type << " zero " << scaling.zero << " max " << scaling.max);
        const std::vector<unsigned char> raw = everyCodeOnceOfType(scaling.type);
        const std::size_t size = scaling.type == kRawTypeUInt8 ? 1 : 2;
        // Leaves out the spare byte in front: 257 bytes make 256 codes, and 131073 bytes make
        // 65536.
        const std::size_t codes = (raw.size() - 1) / size;
        // The starts are codes 0, 41, 82 and 123. Even with only 256 codes the last start leaves
        // 133, more than the 70 that the short records below read.
        for (std::size_t at = 0; at < 4; ++at) {
            const unsigned char* first = raw.data() + 1 + at * 41 * size;
            SCOPED_TRACE(testing::Message() << "from code " << at * 41);
            ASSERT_TRUE(sameBits(scaledBy(GetParam(), scaling, first, codes - at * 41),
                                 scaledBy(InstructionSet::Baseline, scaling, first, codes - at * 41)));
            // From the empty record up to 70 samples. A 512-bit register holds 16 floats, so this
            // covers lengths below one register, exact multiples and every remainder.
            for (std::size_t count = 0; count <= kMargin; ++count) {
                ASSERT_TRUE(sameBits(scaledBy(GetParam(), scaling, first, count),
                                     scaledBy(InstructionSet::Baseline, scaling, first, count)));
            }
        }
    }
}

TEST_P(SampleLoopsOfAnInstructionSet, DecodeEveryWordToTheBaselinesCodes) {
    const std::vector<std::uint16_t> everyWord = everyWordOnce();
    const std::vector<unsigned char> words = oddlyPlaced(everyWord.data(), 2 * everyWord.size());
    for (const WordCodeCase& c : kWordCodeCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", shift " << c.shift << ", bounds "
                                        << c.minimum << ".." << c.maximum << (c.clip ? "" : " unused"));
        WordCodes codes;
        // The same bounds go to both instruction sets, already fitted to the type, so a difference
        // can only come from the loops.
        ASSERT_TRUE(wordCodesOf(c, codes));
        for (std::size_t at = 0; at < 4; ++at) {
            // The words are two bytes whatever the code type is, so the step here is fixed, unlike
            // the one in the scaling test.
            const unsigned char* first = words.data() + 1 + at * 41 * 2;
            SCOPED_TRACE(testing::Message() << "from word " << at * 41);
            ASSERT_TRUE(
                sameBits(decodedBy(GetParam(), codes, first, everyWord.size() - at * 41),
                         decodedBy(InstructionSet::Baseline, codes, first, everyWord.size() - at * 41)));
            for (std::size_t count = 0; count <= kMargin; ++count) {
                ASSERT_TRUE(sameBits(decodedBy(GetParam(), codes, first, count),
                                     decodedBy(InstructionSet::Baseline, codes, first, count)));
            }
        }
    }
}

// The baseline is left out, as it would only be compared with itself. On a processor without one
// of these sets its tests show up as skipped, not as passed.
INSTANTIATE_TEST_SUITE_P(WiderThanTheBaseline, SampleLoopsOfAnInstructionSet,
                         testing::Values(InstructionSet::Avx2, InstructionSet::Avx512),
                         [](const testing::TestParamInfo<InstructionSet>& info) {
                             // The name becomes part of the test's name, where googletest accepts
                             // only letters, digits and underscores. A third set added to the
                             // values would need its own name here, because duplicates are
                             // refused.
                             return std::string(info.param == InstructionSet::Avx2 ? "Avx2" : "Avx512");
                         });
