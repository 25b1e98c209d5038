#pragma once
// The identity chunks at the root of a VK7's EEPROM tree, shared by its three hardware objects.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/iffchunk.h"

namespace Marlix {

struct IdentityVK7 {
    std::vector<std::uint8_t> record;  // the "EIDT" record as stored
    std::string nameSuffix;            // "MDLN" up to its first zero byte
};

// Throws std::logic_error "Invalid root" unless the root is the "RIFF" container "EINS",
// IffChunk::EChunkMissing without "EIDT" and std::length_error "Invalid size" for a record of 33
// bytes or fewer.
IdentityVK7 readIdentityVK7(const IffChunk* root);

// "MDLN" up to its first zero byte; empty without the chunk. Every object of the instrument shows
// the same suffix.
std::string readNameSuffixVK7(const IffChunk& root);

// Major and minor from a "PCBV" chunk of exactly 4 bytes; nothing otherwise.
std::optional<std::pair<std::uint16_t, std::uint16_t>> readPcbVersionVK7(const IffChunk& root);

}  // namespace Marlix
