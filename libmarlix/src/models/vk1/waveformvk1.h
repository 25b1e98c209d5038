#pragma once
// One period of the VK1 generator's waveform as 16-bit sample codes, and where it goes in the
// waveform memory.
#include <cstdint>
#include <vector>

#include "hardware/generatorsettings.h"

namespace Marlix {

// n samples of the settings' signal type (sine to arbitrary). DC is all highest codes when
// positive, else all lowest: the amplitude chain makes its level.
std::vector<std::uint16_t> synthesizeWaveformVK1(const GeneratorSettings& settings, std::uint32_t n,
                                                 bool positive);

// The two parameters of the data write that lay n = 2^k samples over the 23-bit phase: the
// address mask 0xFFFFFFFF << (23 - k) and the phase step of one sample, 1 << (23 - k).
struct WaveformPlacementVK1 {
    std::uint32_t mask = 0;
    std::uint32_t step = 0;
};
WaveformPlacementVK1 waveformPlacementVK1(std::uint32_t n);

}  // namespace Marlix
