#pragma once
// The emulated VK8 board's analogue side: per channel a front end with its own gain and offset
// errors per range and bandwidth limit, and a converter whose cores have gain errors of their own
// per mode. The factory calibration is measured from it, and the board samples through it.
#include <array>
#include <cstdint>

#include "emulator/vk8/vk8ohmnetwork.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk8Channels = 4;
inline constexpr std::size_t kVk8Ranges = 9;
inline constexpr std::size_t kVk8Bandwidths = 4;
inline constexpr std::size_t kVk8AdcModes = 6;
inline constexpr std::array<double, kVk8Ranges> kVk8RangeVolts{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};

struct Vk8AnalogueModel {
    // Relative gain of channel c's front end at range r: 1 + frontGainError[c] + 0.001 r.
    std::array<double, kVk8Channels> frontGainError{0.012, -0.008, 0.021, -0.015};
    // Offset at the converter input as a share of full scale, at range 0; it halves per range.
    std::array<double, kVk8Channels> frontOffset{0.004, -0.003, 0.0065, -0.002};
    // Each bandwidth limit loses gain: factor 1 - bandwidthLoss * (3 - b).
    double bandwidthLoss = 0.002;
    // Relative gain of the converter's cores in each mode.
    std::array<double, kVk8AdcModes> coreGainError{0.010, 0.006, -0.004, 0.008, -0.006, 0.003};
    // The cores' fine-gain error per channel slot, in trim steps.
    std::array<std::array<int, 8>, kVk8Channels> coreTrimSteps{{{3, -2, 1, 0, -4, 2, 5, -1},
                                                               {-3, 1, 2, -2, 0, 4, -1, 3},
                                                               {2, 2, -5, 1, 3, -3, 0, 1},
                                                               {0, -1, 4, -2, 1, -4, 2, 2}}};
    // The channels' -3 dB points at bandwidth limits 50, 100, 150 and 250 MHz.
    std::array<std::array<float, kVk8Bandwidths>, kVk8Channels> bandwidths{{{49.1e6f, 98.7e6f, 147.9e6f, 246.5e6f},
                                                                           {50.4e6f, 99.6e6f, 151.2e6f, 252.0e6f},
                                                                           {48.8e6f, 101.3e6f, 149.4e6f, 248.3e6f},
                                                                           {50.9e6f, 100.2e6f, 150.7e6f, 251.1e6f}}};
    // Every channel's resistance network.
    Vk8OhmNetwork ohm;
    double temperatureCelsius = 25.0;

    // The gain from input to converter of channel c at range r, bandwidth b, mode m.
    double gain(std::size_t channel, std::size_t range, std::size_t bandwidth, std::size_t mode) const;
    // The offset at the converter input as a share of full scale.
    double offset(std::size_t channel, std::size_t range) const;
};

}  // namespace Marlix::Emulator
