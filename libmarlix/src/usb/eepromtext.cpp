/*
 * Packs a short user text into a fixed record with its own CRC and keeps it at the end of an FX2's
 * EEPROM. Reading and writing take the same route: find the address, make sure the signed block
 * does not reach it, then transfer the whole record. The limits differ by direction: writing takes
 * up to 20 characters, while parsing accepts length bytes up to 27.
 */
#include "usb/eepromtext.h"

#include <algorithm>
#include <array>

#include <zlib.h>

#include "base/byteorder.h"
#include "usb/eepromblock.h"
#include "usb/fx2.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kTextCheckedFrom = 4;
constexpr std::uint32_t kLengthAt = 4;
constexpr std::uint32_t kTextAt = 5;

std::uint32_t recordCheckValue(ConstEepromTextRecord record) {
    return static_cast<std::uint32_t>(::crc32(0, record.data() + kTextCheckedFrom, kEepromTextRecordSize - kTextCheckedFrom));
}

}  // namespace

void buildEepromTextRecord(EepromTextRecord record, std::string_view text) {
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    record[kLengthAt] = static_cast<std::uint8_t>(text.size());
    const std::size_t copied = std::min<std::size_t>(text.size(), kEepromTextMaximum);
    std::copy_n(text.begin(), copied, record.begin() + kTextAt);
    // Computed last: the CRC spans length, text and zero padding, so bytes left from an earlier
    // use would change it.
    writeLE32(record, recordCheckValue(record));
}

bool buildEepromTextRecordChecked(EepromTextRecord record, std::string_view text) {
    if (text.size() > kEepromTextWritable)
        return false;
    buildEepromTextRecord(record, text);
    return true;
}

bool parseEepromTextRecord(ConstEepromTextRecord record, std::string& text) {
    const std::uint8_t length = record[kLengthAt];
    // The length is tested even when the CRC matches, because buildEepromTextRecord can store one
    // above 27 and the copy below must end inside the record: 5 + 27 = 32.
    if (readLE32(record) != recordCheckValue(record) || length > kEepromTextMaximum)
        return false;
    text.assign(reinterpret_cast<const char*>(record.data() + kTextAt), length);
    return true;
}

bool eepromTextAddress(const AbstractFX& controller, std::uint16_t& address) {
    if (dynamic_cast<const FX2*>(&controller) == nullptr)
        return false;
    address = kFx2EepromTextAddress;
    return true;
}

bool readEepromText(AbstractFX& controller, std::string& text) {
    std::uint16_t address = 0;
    if (!eepromTextAddress(controller, address))
        return false;
    bool reached = true;
    // A header that cannot be read is treated like a block that covers the record, as the place is
    // not known to be free.
    if (!eepromBlockReaches(controller, address, reached) || reached)
        return false;
    std::array<std::uint8_t, kEepromTextRecordSize> record{};
    return controller.readEeprom(address, record.data(), kEepromTextRecordSize) &&
           parseEepromTextRecord(record, text);
}

bool writeEepromText(AbstractFX& controller, std::string_view text) {
    std::uint16_t address = 0;
    if (text.size() > kEepromTextWritable || !eepromTextAddress(controller, address))
        return false;
    bool reached = true;
    if (!eepromBlockReaches(controller, address, reached) || reached)
        return false;
    std::array<std::uint8_t, kEepromTextRecordSize> record{};
    // The size was checked above, so the plain builder cannot truncate here.
    buildEepromTextRecord(record, text);
    return controller.writeEeprom(address, record.data(), kEepromTextRecordSize);
}

}  // namespace Marlix
