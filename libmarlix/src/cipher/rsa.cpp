/*
 * Raises each block of a message to the public exponent modulo the modulus, strips the padding and
 * joins what remains. The setters parse the hexadecimal halves and derive the block length that
 * decoding uses to cut the message. Both halves must be set before decoding, otherwise it returns
 * false.
 */
#include "cipher/rsa.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <cryptopp/nbtheory.h>

namespace Marlix {
namespace {

constexpr std::uint32_t kMinimumPadding = 8;
constexpr std::uint32_t kPaddingOverhead = 3;  // byte 0, the type byte, the zero after the padding

std::optional<CryptoPP::Integer> numberFromHex(std::string_view hex) {
    if (!isHexText(hex))
        return std::nullopt;
    // Crypto++ reads a trailing 'h' as base 16.
    return CryptoPP::Integer((std::string(hex) + 'h').c_str());
}

}  // namespace

bool isHexText(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

RSA::RSA(std::string_view modulusHex, std::string_view exponentHex) {
    if (!modulusHex.empty())
        setModulus(modulusHex);
    if (!exponentHex.empty())
        setExponent(exponentHex);
}

void RSA::setModulus(std::string_view hex) {
    modulus_ = numberFromHex(hex);
    if (!modulus_) {
        k_ = 0;
        return;
    }
    // A text of zeros only finds no other digit, so the minimum makes leading the whole size and k
    // 0, which decode refuses. For "00ABC" leading is 2 and k is (5 - 2 + 1) / 2 = 2.
    const std::size_t leading = std::min(hex.find_first_not_of('0'), hex.size());
    k_ = static_cast<std::uint16_t>(std::min<std::size_t>((hex.size() - leading + 1) / 2, UINT16_MAX));
}

void RSA::setExponent(std::string_view hex) { exponent_ = numberFromHex(hex); }

bool RSA::decode(const std::uint8_t* data, std::uint32_t length, std::uint8_t* output,
                 std::uint32_t* outputLength) const {
    if (outputLength == nullptr)
        return false;
    const std::uint32_t room = *outputLength;
    *outputLength = 0;
    // Padding and overhead take 8 + 3 = 11 bytes, so a block must be longer than that to carry any
    // payload.
    if (data == nullptr || output == nullptr || length == 0 || room == 0 || !modulus_ || !exponent_ ||
        k_ <= 11)
        return false;

    std::vector<std::uint8_t> block(k_);
    std::vector<std::uint8_t> payload(k_);
    std::uint32_t joined = 0;
    std::uint32_t offset = 0;
    // The first block takes the remainder, so the later full blocks end exactly at length: 70
    // bytes with k 32 split into 6, 32 and 32, and 64 bytes into 32 and 32.
    std::uint32_t blockLength = (length - 1) % k_ + 1;
    while (offset < length) {
        const CryptoPP::Integer cipher(data + offset, blockLength);
        // Found by argument-dependent lookup only.
        const CryptoPP::Integer plain = a_exp_b_mod_c(cipher, *exponent_, *modulus_);
        // Encoding to the full k bytes restores leading zeros, which keeps the type byte at index
        // 1 where the unpadding looks for it.
        plain.Encode(block.data(), block.size());
        const int count = unpadPkcs1Type2(payload.data(), k_, block.data(), k_);
        // The caller's room bounds the join: a message can carry more than the caller expects.
        if (count < 0 || static_cast<std::uint32_t>(count) > room - joined)
            return false;
        // When a later block fails, these bytes remain in output although outputLength stays 0.
        std::memcpy(output + joined, payload.data(), static_cast<std::size_t>(count));
        joined += static_cast<std::uint32_t>(count);
        offset += blockLength;
        blockLength = k_;
    }
    *outputLength = joined;
    return true;
}

int unpadPkcs1Type2(std::uint8_t* destination, std::uint32_t room, const std::uint8_t* block, std::uint32_t length) {
    if (block == nullptr || length <= 2 || block[1] != 2)
        return -1;
    const std::uint8_t* end = block + length;
    const std::uint8_t* zero = std::find(block + 2, end, std::uint8_t{0});
    if (zero == end)
        return -1;
    const auto padding = static_cast<std::uint32_t>(zero - (block + 2));
    if (padding < kMinimumPadding)
        return -1;
    // With length 32 and the zero at index 12, padding is 10 and count is 32 - 10 - 3 = 19, the
    // bytes from 13 to 31. A count of 0 is valid.
    const std::uint32_t count = length - padding - kPaddingOverhead;
    if (count > room || (count > 0 && destination == nullptr))
        return -1;
    if (count > 0)
        std::memcpy(destination, zero + 1, count);
    return static_cast<int>(count);
}

}  // namespace Marlix
