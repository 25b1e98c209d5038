#pragma once
// Blowfish in CBC mode under the RIPEMD-256 digest of a passphrase, over bytes as stored: the
// cipher of the enciphered EEPROM bodies. Every call keeps its own cipher state, so calls may run
// at once.
#include <array>
#include <cstdint>
#include <string_view>

namespace Marlix {

inline constexpr std::uint32_t kRipemd256Size = 32;
inline constexpr std::uint32_t kPassphraseCipherBlockSize = 8;

// Enciphered under the key, it gives the initial vector; whoever enciphers a body starts from it too.
inline constexpr std::array<std::uint8_t, kPassphraseCipherBlockSize> kPassphraseCipherBlock = {
    0x4D, 0x61, 0x72, 0x6C, 0x69, 0x78, 0x49, 0x56};

// The digest of the text's bytes, without terminator; digestLength takes 32.
void ripemd256OfString(const char* text, std::uint32_t length, std::uint8_t* digest, std::uint32_t* digestLength);

// Deciphers length bytes of source into destination (they may be the same); outLength takes
// length. Only whole 8-byte blocks are deciphered: a shorter tail is copied as stored.
void decipherWithPassphrase(std::string_view passphrase, const std::uint8_t* source, std::uint32_t length,
                            std::uint8_t* destination, std::uint32_t* outLength);

}  // namespace Marlix
