#pragma once
// The VK7 generator's factory calibration as its EEPROM tree holds it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/iffchunk.h"

namespace Marlix {

constexpr std::uint32_t kGainPointsVK7 = 12;        // per range, at 0, 1.2, ..., 12.0, 12.6 V of the range
constexpr std::uint32_t kGainOffsetPointsVK7 = 16;  // per range, at gain codes 0, 273, ..., 4095
constexpr std::uint32_t kOffsetPointsVK7 = 25;      // at -12, -11, ..., 12 V
constexpr std::uint32_t kAmplitudeRangesVK7 = 3;

struct GeneratorCalibrationVK7 {
    std::vector<std::uint8_t> identity;  // the "EIDT" record
    std::string nameSuffix;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pcbVersion;  // major, minor

    std::array<std::array<std::uint16_t, kGainPointsVK7>, kAmplitudeRangesVK7> gainCodes{};
    std::array<std::array<double, kGainPointsVK7>, kAmplitudeRangesVK7> gainAmplitudes{};
    std::array<std::array<double, kGainOffsetPointsVK7>, kAmplitudeRangesVK7> gainOffsets{};  // volts
    std::array<std::uint16_t, kOffsetPointsVK7> coarseOffsetCodes{};
    // Either one row of fine offset codes at the offset points, or three rows (by range) of the fine
    // code that cancels the gain stage's offset at the gain code points.
    bool fineOffsetHasThreeRows = false;
    std::array<std::uint16_t, kOffsetPointsVK7> fineOffsetCodes{};
    std::array<std::array<std::uint16_t, kGainOffsetPointsVK7>, kAmplitudeRangesVK7> fineOffsetByRange{};
    std::array<double, kAmplitudeRangesVK7> cutoffFrequencies{};  // 0: no correction
    double maxSampleFrequency = 2.4e8;
    double maxSignalFrequency = 3e7;
    std::uint32_t maxDataLength = 0x4000000;
};

// Throws std::runtime_error ("Invalid root", "Invalid size") or IffChunk::EChunkMissing when the
// tree does not hold a usable calibration. A present optional chunk of another size is ignored.
GeneratorCalibrationVK7 readGeneratorCalibrationVK7(const IffChunk* root);

}  // namespace Marlix
