#pragma once
// The VK1 generator's calibration in the raw EEPROM image: the step tables of its offset and
// amplitude potentiometer ladders, a gain and an offset word per amplitude range, the first
// amplitude step with its fine step and base, and the highest signal frequency it plays.
#include <array>
#include <cstdint>

namespace Marlix {

constexpr std::size_t kLadderRowsVK1 = 7;
constexpr std::size_t kLadderColumnsVK1 = 15;
using LadderTableVK1 = std::array<std::array<std::uint16_t, kLadderColumnsVK1>, kLadderRowsVK1>;

constexpr double kSignalFrequencyMaxDefaultVK1 = 2e6;

struct GeneratorCalibrationVK1 {
    LadderTableVK1 offsetSteps{};     // units of 1e-5 V
    LadderTableVK1 amplitudeSteps{};  // units of 1 / 400000
    // Index 0: ranges from 1.2 V up; 1: from 0.12 V; 2: below 0.12 V.
    std::array<std::int16_t, 3> gains{};
    std::array<std::int16_t, 3> offsets{};
    std::uint16_t firstStep = 0;                                // of amplitude code 1
    std::uint16_t firstFineStep = 0;                            // of code 1
    std::uint16_t firstFineBase = 0;                            // of code 1
    double maxSignalFrequency = kSignalFrequencyMaxDefaultVK1;  // Hz
};

// From a whole 4096-byte image. A stored highest frequency outside [2 MHz, 10 MHz] gives 2 MHz.
GeneratorCalibrationVK1 readGeneratorCalibrationVK1(const std::uint8_t* image);

}  // namespace Marlix
