/*
 * Checks RSA decoding from the hex modulus down to the padding of a single block. The decode tests
 * build messages with signMessage and the test key, then decode them with the public half that
 * testKey holds. That key has 32-byte blocks, of which 11 go to padding, so a full block carries
 * 21 payload bytes. The length passed to decode works both ways: it enters as the room in the
 * output and leaves as the payload size, or as 0 on failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "cipher/instrumentkey.h"
#include "cipher/rsa.h"
#include "emulator/eepromimage.h"

using namespace Marlix;
using Emulator::kTestSigningKey;
using Emulator::signMessage;

namespace {

std::vector<uint8_t> counting(std::size_t length, uint8_t first = 1) {
    std::vector<uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

RSA testKey() { return RSA(kTestSigningKey.modulus, kTestSigningKey.publicExponent); }

TEST(Rsa, ModulusLengthFollowsTheDigitsAfterLeadingZeros) {
    struct Row {
        std::string modulus;
        uint16_t k;
    };
    // Leading zeros are dropped before the digits are counted, and an odd count rounds up to a
    // whole byte: 0001FF keeps three digits and gives 2. A modulus of nothing but zeros, or one
    // that is not hex, gives length 0.
    const Row rows[] = {
        {std::string(kBuiltInKeyModulus), 32},
        {"00" + std::string(63, 'F'), 32},
        {"1", 1},
        {"0001FF", 2},
        {"00", 0},
        {"not hex", 0},
    };
    for (const Row& row : rows) {
        RSA rsa;
        rsa.setModulus(row.modulus);
        EXPECT_EQ(rsa.blockLength(), row.k) << row.modulus;
    }
}

TEST(Rsa, DecodesAMessageOfTwoBlocksAndJoinsTheirPayloads) {
    // 30 payload bytes: a short first block of 9, then 21.
    const std::vector<uint8_t> payload = counting(30);
    const std::vector<uint8_t> message = signMessage(payload, kTestSigningKey, 7);
    ASSERT_EQ(message.size(), 64u);
    std::vector<uint8_t> output(message.size());
    uint32_t length = static_cast<uint32_t>(output.size());
    ASSERT_TRUE(testKey().decode(message.data(), 64, output.data(), &length));
    output.resize(length);
    EXPECT_EQ(output, payload);
}

TEST(Rsa, ABlockOfAnotherTypeFailsTheWholeMessage) {
    std::vector<uint8_t> message = signMessage(counting(21), kTestSigningKey, 3);
    // A message that starts with a valid block still fails as a whole: the length must come back
    // as 0, not as the 21 bytes of the first block.
    const std::vector<uint8_t> wrongType = signMessage(counting(21), kTestSigningKey, 3, 1);
    message.insert(message.end(), wrongType.begin(), wrongType.end());
    std::vector<uint8_t> output(message.size());
    uint32_t length = static_cast<uint32_t>(output.size());
    EXPECT_FALSE(testKey().decode(message.data(), static_cast<uint32_t>(message.size()), output.data(), &length));
    EXPECT_EQ(length, 0u);
}

TEST(Rsa, RefusesMissingPartsAndShortKeys) {
    const std::vector<uint8_t> message = signMessage(counting(10), kTestSigningKey, 1);
    std::vector<uint8_t> output(64);
    const RSA complete = testKey();
    const RSA noModulus(std::string_view{}, kTestSigningKey.publicExponent);
    const RSA noExponent(kTestSigningKey.modulus);
    // Twenty-two hex digits make 11 bytes, just what the padding takes, so a block of this key has
    // no place for payload.
    const RSA elevenBytes(std::string(22, 'F'), "3");
    struct Row {
        const char* what;
        const RSA& rsa;
        const uint8_t* data;
        uint32_t length;
        uint8_t* output;
        uint32_t room;
    };
    const Row rows[] = {
        {"no modulus", noModulus, message.data(), 32, output.data(), 64},
        {"no exponent", noExponent, message.data(), 32, output.data(), 64},
        {"k of 11", elevenBytes, message.data(), 32, output.data(), 64},
        {"length 0", complete, message.data(), 0, output.data(), 64},
        {"no room", complete, message.data(), 32, output.data(), 0},
        {"no data", complete, nullptr, 32, output.data(), 64},
        {"no output", complete, message.data(), 32, nullptr, 64},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, because decode overwrites it with 0 when it fails.
        uint32_t length = row.room;
        EXPECT_FALSE(row.rsa.decode(row.data, row.length, row.output, &length)) << row.what;
        EXPECT_EQ(length, 0u) << row.what;
    }
    EXPECT_FALSE(complete.decode(message.data(), 32, output.data(), nullptr));
    // The same message and buffer succeed once nothing is left out, so each refusal above comes
    // from the one part its row changes.
    uint32_t length = 64;
    EXPECT_TRUE(complete.decode(message.data(), 32, output.data(), &length));
}

TEST(Rsa, PayloadsBeyondTheRoomGivenFailWithoutWritingPastIt) {
    // Two full blocks carry 42 bytes; the caller has room for 32 (a calibration token's digest).
    const std::vector<uint8_t> message = signMessage(counting(42), kTestSigningKey, 5);
    ASSERT_EQ(message.size(), 64u);
    auto exact = std::make_unique<uint8_t[]>(32);  // asan sees any byte beyond
    uint32_t length = 32;
    EXPECT_FALSE(testKey().decode(message.data(), 64, exact.get(), &length));
    EXPECT_EQ(length, 0u);

    // Eight marked bytes follow the 32 that are offered, and only those eight are checked: the
    // test leaves open what a failed decode puts into the room itself.
    std::vector<uint8_t> guarded(40, 0xEE);
    length = 32;
    EXPECT_FALSE(testKey().decode(message.data(), 64, guarded.data(), &length));
    EXPECT_TRUE(std::all_of(guarded.begin() + 32, guarded.end(), [](uint8_t b) { return b == 0xEE; }));

    // Room for exactly the 42 payload bytes is enough; the limit is inclusive.
    std::vector<uint8_t> whole(42);
    length = 42;
    EXPECT_TRUE(testKey().decode(message.data(), 64, whole.data(), &length));
    EXPECT_EQ(whole, counting(42));
}

TEST(Rsa, UnpadType2) {
    // Lays a block out as 0, type, padding, 0, payload. The filler must not be zero, since the
    // first zero after the type ends the padding.
    auto block = [](uint8_t type, std::size_t padding, std::vector<uint8_t> payload) {
        std::vector<uint8_t> bytes{0, type};
        bytes.insert(bytes.end(), padding, 0x5A);
        bytes.push_back(0);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t room;
        int expected;
    };
    // The result is the payload length, or -1 for a malformed block, so the 0 of an empty payload
    // counts as success. Eight padding bytes are the minimum: seven fail. The block without a zero
    // has ten bytes after its type but nothing that ends the padding.
    const Row rows[] = {
        {"payload", block(2, 8, {7, 8, 9}), 3, 3},
        {"empty payload", block(2, 8, {}), 0, 0},
        {"byte 0 not examined", [&] { auto b = block(2, 9, {1}); b[0] = 0x44; return b; }(), 1, 1},
        {"type 1", block(1, 8, {7}), 4, -1},
        {"seven padding bytes", block(2, 7, {7}), 4, -1},
        {"payload above room", block(2, 8, {7, 8, 9}), 2, -1},
        {"no zero", {0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 16, -1},
        {"two bytes", {0, 2}, 16, -1},
    };
    for (const Row& row : rows) {
        // The extra byte catches a write past the room, and it keeps the buffer non-empty when the
        // room is 0.
        std::vector<uint8_t> destination(row.room + 1, 0xEE);
        const int got = unpadPkcs1Type2(destination.data(), row.room, row.bytes.data(),
                                        static_cast<uint32_t>(row.bytes.size()));
        EXPECT_EQ(got, row.expected) << row.what;
        EXPECT_EQ(destination[row.room], 0xEE) << row.what;
    }
}

}  // namespace
