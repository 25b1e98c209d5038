/*
 * Checks the CRC-32, SHA-256 and hex helpers against fixed published values, and the CRC also
 * against a slow second implementation written here. crcOf and sha256Hex turn text into the
 * pointer and length the functions take, so a test can state its input as a string. The CRC tests
 * compare single bytes first and then longer buffers, where the carry from byte to byte matters.
 */
#include "base/checksums.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace Marlix::Common;

namespace {

std::uint32_t crcOf(const char* text) {
    return crc32(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::strlen(text)));
}

// Bit by bit, without a table, to check the table-driven one against.
std::uint32_t referenceCrc(const std::vector<std::uint8_t>& bytes) {
    // The register starts with all ones, takes the highest bit first and is returned without a
    // final inversion, so an empty input gives 0xFFFFFFFF, the value expected for a length of
    // zero.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

TEST(Crc32, Mpeg2CheckValues) {
    EXPECT_EQ(crcOf("123456789"), 0x0376E6E7u);
    EXPECT_EQ(crc32(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(crcOf("a"), referenceCrc({'a'}));
    EXPECT_EQ(crcOf("a"), 0xE66C6494u);
}

TEST(Crc32, MatchesBitwiseReferenceOnEveryByteAndRandomData) {
    // One byte on a fixed start value gives 256 different table indexes, so a single wrong table
    // entry shows up here with its byte.
    for (int value = 0; value < 256; ++value) {
        const std::uint8_t byte = static_cast<std::uint8_t>(value);
        ASSERT_EQ(crc32(&byte, 1), referenceCrc({byte})) << value;
    }
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::uint32_t length : {2u, 31u, 64u, 1000u}) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        EXPECT_EQ(crc32(bytes.data(), length), referenceCrc(bytes)) << length;
    }
}

std::string sha256Hex(const std::string& text) {
    std::array<std::uint8_t, kSha256Size> digest{};
    EXPECT_TRUE(sha256(reinterpret_cast<const std::uint8_t*>(text.data()),
                       static_cast<std::uint32_t>(text.size()), digest));
    return toHex(digest);
}

TEST(Sha256, StandardVectors) {
    EXPECT_EQ(sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(sha256Hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
}

TEST(Sha256, NullBytesWithALengthFail) {
    std::array<std::uint8_t, kSha256Size> digest{};
    EXPECT_FALSE(sha256(nullptr, 3, digest));
}

TEST(ToHex, TwoUpperCaseDigitsPerByteInOrder) {
    std::array<std::uint8_t, kSha256Size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 8 + 1);
    }
    // The loop's last value would be 31 * 8 + 1 = 249, or F9; this replaces it, so the text ends
    // in F1FE.
    bytes[31] = 0xFE;
    EXPECT_EQ(toHex(bytes), "0109111921293139414951596169717981899199A1A9B1B9C1C9D1D9E1E9F1FE");
}

}  // namespace
