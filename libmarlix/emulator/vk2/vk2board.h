#pragma once
// Our model of the emulated VK2's board. Each channel's front end has, per range position, a code
// span of its own between half and all of the converter's half range and a zero error that its
// offset converter cancels; each channel's resistance network (source c0 through c1 into a node
// loaded by c3 and by c2 in series with half the resistor) holds values of its own. The EEPROM's
// entries are computed from these. Nothing here is taken from any real instrument.
//
// Offset converter: offset type 2 sets a word per channel whose value is 256 x the mean of its two
// coarse parts + its fine part; offset type 1 a byte. Each step of the word moves the zero by
// kVk2WordStepCodes, each step of the byte by kVk2ByteStepCodes (16-bit codes), both from the middle.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/vk2/vk2eeprom.h"

namespace Marlix::Emulator {

inline constexpr int kVk2Channels = 4;
inline constexpr int kVk2Positions = 9;
inline constexpr std::array<double, kVk2Positions> kVk2RangeVolts = {0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
inline constexpr std::array<uint8_t, kVk2Positions> kVk2RangeSwitches = {0x12, 0x22, 0x02, 0x14, 0x24,
                                                                         0x04, 0x18, 0x28, 0x08};
inline constexpr double kVk2WordStepCodes = 1.0 / 16.0;
inline constexpr double kVk2ByteStepCodes = 1.0;
inline constexpr double kVk2WordMiddle = 32768.0;
inline constexpr double kVk2ByteMiddle = 128.0;
inline constexpr uint32_t kVk2IdentityItem = 2;
inline constexpr uint32_t kVk2InstrumentItem = 3;
inline constexpr uint32_t kVk2ChannelItem = 4;
inline constexpr uint32_t kVk2FrontEndItem = 5;
inline constexpr uint32_t kVk2NetworkItem = 7;

struct Vk2Network {
    double c0 = 0.0;  // source volts
    double c1 = 0.0;  // source resistance
    double c2 = 0.0;  // in series with half the resistor
    double c3 = 0.0;  // the node's load
    // The node's volts with R ohms on the input; none: open.
    double volts(std::optional<double> ohms) const;
};

struct Vk2BoardModel {
    // Per channel and position: the gain entry g (the span is 32768 / (g / 65536 + 1) codes of
    // the 16-bit scale for the range's full scale) and the zero error in 16-bit codes.
    std::array<std::array<uint16_t, kVk2Positions>, kVk2Channels> gainEntries{};
    std::array<std::array<double, kVk2Positions>, kVk2Channels> zeroErrorCodes{};
    std::array<Vk2Network, kVk2Channels> networks{};

    static Vk2BoardModel standard(int offsetType);
    double span(int channel, int position) const;
    // The converter's entry that cancels the zero error.
    uint16_t calibratedOffset(int channel, int position, int offsetType) const;
};

// The emulated offset converter of a channel as the peripheral packets left it.
struct Vk2OffsetParts {
    uint8_t coarseLow = 128;
    uint8_t coarseHigh = 128;
    uint8_t fine = 0;
    uint8_t byte = 128;
    // The zero's shift in 16-bit codes that the converter adds.
    double shiftCodes(int offsetType) const;
};

enum class Vk2EepromVariant {
    Valid,
    BadCheckFirst,       // a wrong check value at 9, a valid copy at 2048
    FlaggedEverywhere,   // flag 1 at every candidate
    RootSize4086,        // the root at 9 of 4086 bytes
    RootSize4087,        // the root at 9 of 4087 bytes
    UnknownOffsetType,   // the front-end items state offset type 3
    FrontEndPastData,    // channel 0's item 5 states more entries than its data holds
    NoNetworkOnOne,      // channel 3 without item 7
    NoIdentity,          // no item 2
    ItemsOutside,        // an item whose size runs past its parent
};
std::optional<Vk2EepromVariant> vk2EepromVariantFromName(std::string_view name);

struct Vk2EepromContent {
    uint16_t vendorId = 2;
    uint32_t serialNumber = 0;
    uint16_t year = 2024;
    uint8_t month = 1;
    uint8_t day = 1;
    double maxSampleFrequency = 50e6;
    int offsetType = 2;
    bool networks = true;
    Vk2EepromVariant variant = Vk2EepromVariant::Valid;
};

// Item 2 with its children as the board and content give them.
Vk2Item vk2IdentityItem(const Vk2BoardModel& board, const Vk2EepromContent& content);
// The 4096 bytes of the EEPROM, erased where no block lies.
std::vector<uint8_t> vk2EepromImage(const Vk2BoardModel& board, const Vk2EepromContent& content,
                                    std::string_view passphrase = kVk2Passphrase);

}  // namespace Marlix::Emulator
