#pragma once
// Check values of EEPROM records and the SHA-256 digest of signed data.
#include <cstdint>
#include <span>
#include <string>

namespace Marlix::Common {

// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value 0xFFFFFFFF, not reflected, no final XOR.
// Not zlib's CRC-32, which some records use instead.
std::uint32_t crc32(const std::uint8_t* bytes, std::uint32_t length);

constexpr std::uint32_t kSha256Size = 32;

// False when the digest cannot be computed.
bool sha256(const std::uint8_t* bytes, std::uint32_t length, std::span<std::uint8_t, kSha256Size> output);

// 64 upper-case hexadecimal digits, in byte order.
std::string toHex(std::span<const std::uint8_t, kSha256Size> bytes);

}  // namespace Marlix::Common
