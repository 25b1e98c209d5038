#pragma once
// The oscilloscope side of the emulated VK7 as its board behaves, with imperfections of its own: the
// converter cores' gain errors, a zero error of each channel's front end per volts range that the
// offset converter cancels, the codes the converter reaches at the ends of a range, and the parts of
// the resistance option. The factory calibration is measured from it.
#include <array>
#include <cstdint>

#include "emulator/convertercodes.h"
#include "emulator/vk7/vk7converter.h"

namespace Marlix::Emulator {

// The offset converter takes 12-bit codes; its centre leaves the zero where it is, and one code
// moves the zero by this fraction of the range's full scale.
inline constexpr uint16_t kVk7OffsetCentre = 0x800;
inline constexpr double kVk7OffsetStep = 1.0 / 32768.0;
inline constexpr std::array<double, kVk7VoltsRanges> kVk7VoltsRangeValues = {0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};

// Resistances in ohms, volts in volts. Which part takes which place in each option's network is
// told in vk7ohmnetwork.h.
struct Vk7OhmParts {
    float inputResistance = 1e6f;
    // The first two options: sources 1 and 2 behind a fixed source, and the first option's resistor
    // in series with the one measured.
    std::array<float, 2> sourceResistance{1e4f, 1e5f};
    float seriesResistance = 100.0f;
    float sourceVolts = 2.5f;
    // The third option: sources 1 and 2 behind the source converter.
    std::array<float, 2> converterSourceResistance{1e3f, 1e5f};
    uint16_t sourceDacMin = 0;
    uint16_t sourceDacMax = 0;
    float sourceDacFullScale = 0.0f;
    // The third option's own connection test drives its source converter to these volts in the
    // first half of each of three steps and to 0 V in the second.
    std::array<float, 3> testStepVolts{};
};

// The codes of one converter precision: the ends a range reaches and the zero.
using Vk7RawCodes = RawCodes;

struct Vk7ScopeModel {
    Vk7ConverterModel converter = Vk7ConverterModel::standard();
    // Zero error per channel and volts range, a fraction of the range's full scale.
    std::array<std::array<double, kVk7VoltsRanges>, 2> zeroError{};
    // 14-bit codes at the ends of a range; 12 and 16 bits scale them by a quarter and by 4.
    uint16_t lowestCode14 = 16;
    uint16_t highestCode14 = 16352;
    std::array<Vk7OhmParts, 2> ohm{};
    // The words the resistance option board is set up with.
    std::array<uint16_t, 5> ohmOptionConfig{};

    // Our instrument's errors, inside what the offset converter reaches.
    static Vk7ScopeModel standard();
    // How far an offset converter code moves the zero, a fraction of full scale.
    static double offsetShift(uint16_t code);
    // The code that brings a channel's zero back on a range, as calibration finds it.
    uint16_t calibratedOffsetCode(int channel, int range) const;
    // At 8, 12, 14 or 16 bits.
    Vk7RawCodes rawCodes(int resolutionBits) const;
};

}  // namespace Marlix::Emulator
