#pragma once
// The checksummed block at EEPROM address 9 of FX2 instruments (little-endian) and the signed chunk
// tree it carries:
//   0  uint32  check value over bytes 4 to total - 1: CRC-32/MPEG-2 on an FX2 controller,
//              zlib's CRC-32 on any other
//   4  uint32  total length including this 8-byte header
//   8          total - 8 bytes: an RSA message whose joined payloads are a chunk tree
#include <cstdint>
#include <vector>

#include "base/eeprom.h"
#include "base/objectref.h"

namespace Marlix {

class AbstractFX;

inline constexpr std::uint16_t kEepromBlockAddress = 9;
inline constexpr std::uint32_t kEepromBlockHeaderSize = 8;
// Header and data together; the block may reach the end of a 4096-byte EEPROM.
inline constexpr std::uint32_t kEepromBlockTotalMaximum = 4087;
inline constexpr std::uint32_t kEepromSignedBlockLimit = 4096;

std::uint32_t eepromCheckValue(const AbstractFX& controller, const std::uint8_t* bytes, std::uint32_t length);
// Header and data as they are stored; empty when the data are too long for the EEPROM.
std::vector<std::uint8_t> buildEepromBlock(const AbstractFX& controller, const std::uint8_t* data,
                                           std::uint32_t length);

// Lowers length to what the stored header says the block holds, then reads that many data bytes.
// No check value is examined.
bool readEepromBlock(AbstractFX& controller, std::uint8_t* destination, std::uint32_t& length);
// Whether the stored header equals the header these data would get.
bool compareEepromBlock(AbstractFX& controller, const std::uint8_t* data, std::uint32_t length);
bool writeEepromBlock(AbstractFX& controller, const std::uint8_t* data, std::uint32_t length);
// Whether the stored block, by its header's total, extends to the address. False when the header
// cannot be read.
bool eepromBlockReaches(AbstractFX& controller, std::uint32_t address, bool& reaches);

// Empty for a header out of range, a wrong check value or a message that does not decode. A tree
// that does not parse throws the parser's std::runtime_error.
ObjectRef<EepromIFF> readSignedIffBlock(AbstractFX& controller, std::uint16_t address, std::uint32_t limit);
ObjectRef<EepromIFF> readEepromIff(AbstractFX& controller);
// Decodes with the instrument key; empty when that fails, throws when the tree does not parse.
ObjectRef<EepromIFF> decodeSignedIff(const std::uint8_t* data, std::uint32_t length);

}  // namespace Marlix
