#pragma once
// The user's 32-byte text record in the instrument EEPROM (little-endian):
//   0  uint32  zlib CRC-32 (from 0) of bytes 4 to 31
//   4  uint8   text length, at most 20 when written
//   5          up to 27 text bytes, no terminator; every other byte 0
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Marlix {

class AbstractFX;

inline constexpr std::uint32_t kEepromTextRecordSize = 32;
inline constexpr std::uint32_t kEepromTextMaximum = 27;
inline constexpr std::uint32_t kEepromTextWritable = 20;
inline constexpr std::uint16_t kFx2EepromTextAddress = 0xFE0;

using EepromTextRecord = std::span<std::uint8_t, kEepromTextRecordSize>;
using ConstEepromTextRecord = std::span<const std::uint8_t, kEepromTextRecordSize>;

// The length byte holds the text's length as given, but no more than 27 text bytes are copied: the
// record never grows past its 32 bytes.
void buildEepromTextRecord(EepromTextRecord record, std::string_view text);
// False, with the record untouched, for texts longer than 20 characters.
bool buildEepromTextRecordChecked(EepromTextRecord record, std::string_view text);
// False for a wrong check value or a length byte above 27.
bool parseEepromTextRecord(ConstEepromTextRecord record, std::string& text);

// Only FX2 instruments keep the record at a fixed address.
bool eepromTextAddress(const AbstractFX& controller, std::uint16_t& address);
// The signed block may grow over the record's place; while it does, there is no text to read and
// none may be written.
bool readEepromText(AbstractFX& controller, std::string& text);
bool writeEepromText(AbstractFX& controller, std::string_view text);

}  // namespace Marlix
