/*
 * Turns the parsed item tree into plain calibration numbers. Both readers start from the first
 * unflagged identity item below the root and return a default result when there is none. The full
 * reader then goes down from the identity to the instrument item and from there through its
 * channel items, filling one slot of each array per channel. Exceptions thrown while item bytes
 * are decoded are replaced by ENoCalibration, so a caller never gets a half-filled result from
 * damaged data.
 */
#include "models/vk2/calibrationvk2.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/hardware.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kIdentityItem = 2;
constexpr std::uint32_t kInstrumentItem = 3;
constexpr std::uint32_t kChannelItem = 4;
constexpr std::uint32_t kFrontEndItem = 5;
constexpr std::uint32_t kResistanceItem = 7;
// The date decoder takes a bare pointer and reads up to byte 17, so 18 bytes must be present
// before it is called.
constexpr std::size_t kIdentitySize = 18;
constexpr double kFrequencyUnit = 1.0 / 16777216.0;  // 2^-24 Hz

// The first valid child of this id; flagged ones are skipped.
const EepromVK2Item* validChild(const EepromVK2& eeprom, const EepromVK2Item* parent, std::uint32_t id) {
    const EepromVK2Item* item = eeprom.findItem(parent, id);
    while (item != nullptr && !eeprom.isItemValid(item))
        item = eeprom.findNextItem(item);
    return item;
}

std::uint64_t field(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    // A subspan that starts past the end is undefined behaviour, so the offset is tested first.
    // The width goes to readLittle together with the bytes that remain.
    if (at > bytes.size())
        throw std::out_of_range("Item field beyond its data");
    return ByteOrder::readLittle(bytes.subspan(at), width);
}

// From byte 6 the item holds count offsets of offsetType bytes each, followed by count gains of
// two bytes each. The first three entries of both tables are skipped. With count 12 and type 2 the
// nine offsets used start at byte 12, the gain table at 30 and the nine gains used at 36.
void readFrontEnd(std::span<const std::uint8_t> item, std::size_t channel, CalibrationVK2& out) {
    const auto count = static_cast<std::int32_t>(field(item, 0, 2));
    const auto offsetType = static_cast<std::uint8_t>(field(item, 4, 1));
    const auto gainType = static_cast<std::uint8_t>(field(item, 5, 1));
    // A count of 12 gives 9 entries, the length of the arrays. A count of 3 or less gives none and
    // leaves the zeros in place.
    const std::size_t entries = static_cast<std::size_t>(std::clamp(count - 3, 0, 9));
    if (offsetType != 1 && offsetType != 2)
        throw std::runtime_error("Unknown offset type");
    out.offsetType = offsetType;
    for (std::size_t i = 0; i < entries; ++i)
        out.offsetValues[channel][i] = static_cast<std::uint16_t>(
            offsetType == 1 ? field(item, 9 + i, 1) : field(item, 12 + 2 * i, 2));
    if (gainType != 2)
        throw std::runtime_error("Unknown gain type");
    const std::size_t gainsAt = 12 + std::size_t{offsetType} * static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < entries; ++i) {
        const double g = static_cast<double>(field(item, gainsAt + 2 * i, 2));
        // The result runs from 32768 for g = 0 down to 16384 for g = 65535, so it fits 16 bits.
        // For g = 32768 it is 32768 / 1.5, rounded to 21845.
        out.gainValues[channel][i] = static_cast<std::uint16_t>(std::nearbyint(32768.0 / (g / 65536.0 + 1.0)));
    }
}

// The item stores c1, c2 and c3 first, with 8 fraction bits, and c0 last, with 16. A stored 256 is
// therefore 1.0 in the first three and 65536 is 1.0 in the last.
void readResistance(std::span<const std::uint8_t> item, std::size_t channel, CalibrationVK2& out) {
    std::array<double, 4>& c = out.resistance[channel];
    c[1] = static_cast<double>(field(item, 0, 4)) / 256.0;
    c[2] = static_cast<double>(field(item, 4, 4)) / 256.0;
    c[3] = static_cast<double>(field(item, 8, 4)) / 256.0;
    c[0] = static_cast<double>(field(item, 12, 4)) / 65536.0;
}

IdentityVK2 identityOf(const EepromVK2& eeprom, const EepromVK2Item* item) {
    IdentityVK2 identity;
    const std::span<const std::uint8_t> data = eeprom.itemDataBytes(item);
    if (data.size() < kIdentitySize)
        throw std::out_of_range("Identity item too short");
    identity.present = true;
    identity.vendorId = vk2ItemVendorId(data.data());
    identity.serialNumber = static_cast<std::uint32_t>(field(data, 4, 4));
    identity.calibrationDate = vk2ItemCalibrationDate(data.data());
    return identity;
}

}  // namespace

IdentityVK2 readIdentityVK2(const EepromVK2& eeprom) {
    const EepromVK2Item* identity = validChild(eeprom, nullptr, kIdentityItem);
    // A missing identity is no error here: the caller sees present as false and keeps its own
    // values.
    if (identity == nullptr)
        return {};
    try {
        return identityOf(eeprom, identity);
    } catch (const std::exception&) {
        throw AbstractHardware::ENoCalibration();
    }
}

CalibrationVK2 readCalibrationVK2(const EepromVK2& eeprom) {
    CalibrationVK2 out;
    const EepromVK2Item* identity = validChild(eeprom, nullptr, kIdentityItem);
    if (identity == nullptr)
        return out;
    try {
        out.identity = identityOf(eeprom, identity);
        const EepromVK2Item* instrument = validChild(eeprom, identity, kInstrumentItem);
        // Without an instrument item the identity still counts, while the frequency stays 0 and
        // hasResistance false.
        if (instrument == nullptr)
            return out;
        out.maxSampleFrequency =
            static_cast<double>(field(eeprom.itemDataBytes(instrument), 0, 8)) * kFrequencyUnit;
        // Starts true and is cleared by a channel item that has no valid network. Flagged channel
        // items are passed over before that test and do not clear it.
        out.hasResistance = true;
        for (const EepromVK2Item* channelItem = eeprom.findItem(instrument, kChannelItem); channelItem != nullptr;
             channelItem = eeprom.findNextItem(channelItem)) {
            if (!eeprom.isItemValid(channelItem))
                continue;
            const auto channel = static_cast<std::size_t>(field(eeprom.itemDataBytes(channelItem), 0, 1));
            // The number indexes the per-channel arrays unchecked in readFrontEnd and
            // readResistance, so it has to be refused before either is called.
            if (channel >= kChannelsVK2)
                throw std::out_of_range("Channel number beyond the four");
            if (const EepromVK2Item* frontEnd = validChild(eeprom, channelItem, kFrontEndItem))
                readFrontEnd(eeprom.itemDataBytes(frontEnd), channel, out);
            if (const EepromVK2Item* network = validChild(eeprom, channelItem, kResistanceItem))
                readResistance(eeprom.itemDataBytes(network), channel, out);
            else
                out.hasResistance = false;
        }
    } catch (const std::exception&) {
        throw AbstractHardware::ENoCalibration();
    }
    return out;
}

}  // namespace Marlix
