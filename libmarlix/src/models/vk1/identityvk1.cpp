/*
 * Turns fixed byte offsets of the device's memory image into a DeviceInfo and reads the FPGA's two
 * version registers through the controller. The type byte picks a row of a constant table, which
 * gives vendor and names; the stored highest sample frequency picks the suffix for the rows that
 * allow one. No length is checked here, so the caller must pass a whole image.
 */
#include "models/vk1/identityvk1.h"

#include <bit>

#include "base/byteorder.h"
#include "models/vk1/eepromvk1.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kPcbMinorOffset = 16;
constexpr std::uint32_t kYearOffset = 17;
constexpr std::uint32_t kMonthOffset = 19;
constexpr std::uint32_t kDayOffset = 21;
constexpr std::uint16_t kVersionHighRegister = 7;
constexpr std::uint16_t kVersionLowRegister = 9;

struct TypeEntry {
    std::uint8_t type;
    const char* name;
    const char* nameShort;
    std::uint32_t vendorId;
    bool suffixed;  // by the highest sample frequency
};

constexpr TypeEntry kTypes[] = {
    {8, "Corvane VK1", "VK1", 2, true},         {9, "NTR2100", "NTR2100", 1, false},
    {10, "NTR210", "NTR210", 1, false},         {11, "PLK2200", "PLK2200", 4, false},
    {12, "GV-310", "GV-310", 16, true},         {13, "Corvane VK1", "VK1", 128, false},
    {14, "Corvane VK1", "VK1", 256, false},     {15, "Trekmeter 3", "TM3", 32, true},
};
constexpr TypeEntry kOtherType{0, "Corvane VK1", "VK1", 2, false};

// Returns a reference into static tables, so it stays valid. A type without a row, such as 7, gets
// kOtherType, which never takes a suffix.
const TypeEntry& typeEntry(std::uint8_t type) {
    for (const TypeEntry& entry : kTypes) {
        if (entry.type == type)
            return entry;
    }
    return kOtherType;
}

// Exact comparisons: the stored float is one of these values or no suffix applies.
const char* suffixOf(float frequency) {
    struct Suffix {
        float hertz;
        const char* text;
    };
    // All five values are whole numbers a float holds exactly, so == works: 50e6 gives "-50",
    // while the next float, 50000004, gives "".
    constexpr Suffix kSuffixes[] = {{100e6f, "-100"}, {50e6f, "-50"}, {25e6f, "-25"}, {10e6f, "-10"}, {5e6f, "-5"}};
    for (const Suffix& suffix : kSuffixes) {
        if (frequency == suffix.hertz)
            return suffix.text;
    }
    return "";
}

std::uint16_t word16(const std::uint8_t* image, std::uint32_t offset) {
    return ByteOrder::readLittle<std::uint16_t>({image + offset, 2});
}

}  // namespace

// Assembles the bits from single bytes, low byte first, and then reinterprets them, because offset
// 663 is not aligned for a float.
float maxSampleFrequencyVK1(const std::uint8_t* image) {
    return std::bit_cast<float>(ByteOrder::readLittle<std::uint32_t>({image + kMaxSampleFrequencyOffsetVK1, 4}));
}

// The date packs as year, month, day from the top: 2021 (0x07E5), month 3, day 15 gives
// 0x07E5030F, so dates compare in calendar order as plain integers.
void fillDeviceInfoVK1(const std::uint8_t* image, DeviceInfo& info) {
    const TypeEntry& entry = typeEntry(image[kTypeOffsetVK1]);
    info.vendorId = entry.vendorId;
    info.serialNumber = ByteOrder::readLittle<std::uint32_t>({image + kSerialOffsetVK1, 4});
    info.pcbVersionMajor = 1;
    info.pcbVersionMinor = image[kPcbMinorOffset];
    // Only the month's low byte counts: its high byte is not part of the date.
    info.calibrationDate = std::uint32_t{word16(image, kYearOffset)} << 16 |
                           ((std::uint32_t{word16(image, kMonthOffset)} << 8) & 0xFFFF) | image[kDayOffset];
    info.name = entry.name;
    info.nameShort = entry.nameShort;
    if (entry.suffixed)
        info.nameSuffix = suffixOf(maxSampleFrequencyVK1(image));
}

// A register that really holds 0 and a failed read give the same result.
std::uint32_t readFpgaVersionHighVK1(AbstractFX& controller) {
    std::uint16_t version = 0;
    return controller.readFpga16(kVersionHighRegister, &version) ? version : 0;
}

std::uint32_t readFpgaVersionLowVK1(AbstractFX& controller) {
    std::uint8_t version = 0;
    return controller.readFpga8(kVersionLowRegister, &version) ? version : 0;
}

}  // namespace Marlix
