#pragma once
// From volts to the VK7 generator's converter codes through its calibration. The gain stage takes a
// coarse code and a fine code centred on 0x800 worth a thousandth of a coarse step; the offset takes
// a coarse code and, with the one-row fine table, a fine code of which 2000 make a coarse step.
#include <cstdint>
#include <optional>

#include "hardware/generatorsettings.h"
#include "models/vk7/generatorcalibrationvk7.h"

namespace Marlix {

constexpr std::uint16_t kFineCentreVK7 = 0x800;

struct GainCodesVK7 {
    std::uint16_t code = 0;
    std::uint16_t fine = kFineCentreVK7;
};

// The factor by which the generator must drive harder than the amplitude asks for: the square's edge
// emphasis, the output low-pass at the frequency (cutoff 0: none) and the hold of few samples per
// period. frequency is that of the current frequency mode, samples the waveform length per period.
double amplitudeCorrectionVK7(std::uint32_t signalType, double amplitude, double frequency, double cutoff,
                              std::uint64_t samples);

// The gain codes that give the amplitude (already corrected) on a range.
GainCodesVK7 gainCodesVK7(const GeneratorCalibrationVK7& calibration, std::uint32_t range, double amplitude);

// The fine offset code of the three-row table that cancels the gain stage's offset at a gain code;
// nothing beyond the last point.
std::optional<std::uint16_t> gainFineOffsetVK7(const GeneratorCalibrationVK7& calibration, std::uint32_t range,
                                               std::uint16_t gainCode);
// The gain stage's offset in volts at a gain code from "EGAO"; nothing beyond the last point.
std::optional<double> gainOffsetVK7(const GeneratorCalibrationVK7& calibration, std::uint32_t range,
                                    std::uint16_t gainCode);

struct OffsetCodesVK7 {
    std::uint16_t coarse = 0;
    std::uint16_t fine = 0;
};

// The offset converter codes for x volts. With the three-row fine table the fine code is not the
// offset's and stays as given; below -12 V the first point holds, above 12 V the last segment extends.
OffsetCodesVK7 offsetCodesVK7(const GeneratorCalibrationVK7& calibration, double x, OffsetCodesVK7 current);

// The frequency of the settings' current frequency mode; 0 when the type has none.
double currentFrequencyVK7(const GeneratorSettings& settings);

}  // namespace Marlix
