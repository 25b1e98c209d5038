#pragma once
// The LQ930's identity and calibration as the chunk tree of its signed EEPROM block holds them.
#include <array>
#include <cstdint>
#include <string>

#include "base/iffchunk.h"

namespace Marlix {

// Indexed [range set + 2 x clock select].
using DataWordsLQ930 = std::array<std::int16_t, 4>;

// The codes of each range set's full scale, which stand where no "ECHN" gives the instrument's own:
// without them every limit would collapse to 0 and every sample read as 0 V.
inline constexpr std::int16_t kNominalDataMaxLQ930 = 0x7FFF;

struct CalibrationLQ930 {
    std::uint32_t calibrationDate = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t vendorId = 2;
    std::string nameSuffix;
    std::uint16_t pcbVersionMajor = 0;
    std::uint16_t pcbVersionMinor = 0;
    double maxSampleFrequency = 0.0;
    std::uint32_t maxRecordLength = 0;
    DataWordsLQ930 dataMin{-kNominalDataMaxLQ930, -kNominalDataMaxLQ930, -kNominalDataMaxLQ930,
                           -kNominalDataMaxLQ930};
    DataWordsLQ930 dataMax{kNominalDataMaxLQ930, kNominalDataMaxLQ930, kNominalDataMaxLQ930,
                           kNominalDataMaxLQ930};
};

// Throws std::runtime_error with the reason ("Invalid root", "Invalid model name", "Invalid
// pcbVersion", "Invalid scope", "Invalid max sample frequency", "Invalid max record length",
// "Invalid channel number: N", "Invalid data min", "Invalid data max") or IffChunk::EChunkMissing
// for a missing "CALD" or "ESN ". Each "ECHN" in turn overwrites the data words.
CalibrationLQ930 readCalibrationLQ930Checked(const IffChunk* root);

// The same, with every failure as AbstractHardware::ENoCalibration.
CalibrationLQ930 readCalibrationLQ930(const IffChunk* root);

}  // namespace Marlix
