#pragma once
// The RN4's identity and calibration as the chunk tree of its signed EEPROM block holds them.
#include <array>
#include <cstdint>
#include <vector>

#include "base/iffchunk.h"

namespace Marlix {

constexpr std::size_t kRangesRN4 = 12;

struct CalibrationRN4 {
    std::vector<std::uint8_t> identity;  // the "EIDT" record as stored; empty without one
    // Both stay 0 without "ESCP"; with it, a missing or short value leaves 100 MHz and 10 MHz.
    double maxSampleFrequency = 0.0;
    double maxStreamSampleFrequency = 0.0;
    // Per range index, for channel 0; zeros where the tree holds none.
    std::array<std::uint16_t, kRangesRN4> gainValues{};
    std::array<std::uint16_t, kRangesRN4> offsetValues{};
};

// Reads what the tree holds and stops at the first missing container; never throws for a damaged
// tree. Only the first "ECHN" is read, and only when it is channel 0's.
CalibrationRN4 readCalibrationRN4(const IffChunk* root);

}  // namespace Marlix
