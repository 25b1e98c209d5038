/*
 * Computes a table-driven CRC and a SHA-256 digest over bytes the caller owns, and turns a digest
 * into text. The CRC table is built on the first call and shared by later ones. Hashing and hex
 * encoding go through Crypto++ objects that live for a single call.
 */
#include "base/checksums.h"

#include <array>
#include <exception>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

namespace Marlix::Common {

namespace {

using CrcTable = std::array<std::uint32_t, 256>;

CrcTable buildCrcTable() {
    constexpr std::uint32_t kPolynomial = 0x04C11DB7u;
    CrcTable table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
        }
        table[i] = value;
    }
    return table;
}

// A function-local static is complete before any thread can see it.
const CrcTable& crcTable() {
    static const CrcTable table = buildCrcTable();
    return table;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* bytes, std::uint32_t length) {
    const CrcTable& table = crcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < length; ++i) {
        // The register's top byte, mixed with the input byte, picks the entry: a first byte of
        // 0xFF gives index 0 and leaves 0xFFFFFF00.
        crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xFFu];
    }
    return crc;
}

bool sha256(const std::uint8_t* bytes, std::uint32_t length, std::span<std::uint8_t, kSha256Size> output) {
    if (bytes == nullptr && length > 0) {
        return false;
    }
    try {
        CryptoPP::SHA256().CalculateDigest(output.data(), bytes, length);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string toHex(std::span<const std::uint8_t, kSha256Size> bytes) {
    std::string text;
    // Each filter owns the one passed to it with new, and true pumps everything during
    // construction, so text is complete once this statement ends.
    CryptoPP::StringSource(bytes.data(), bytes.size(), true,
                           new CryptoPP::HexEncoder(new CryptoPP::StringSink(text)));
    return text;
}

}  // namespace Marlix::Common
