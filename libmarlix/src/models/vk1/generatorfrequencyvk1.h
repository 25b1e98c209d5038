#pragma once
// The VK1 generator steps through its waveform memory with a 23-bit phase accumulator clocked from
// one of fifteen clocks; in sample-rate mode a 16-bit divider may stand between clock and accumulator.
#include "hardware/generatorinfo.h"

#include <array>
#include <cstdint>

namespace Marlix {

// The register image of a frequency setting, in the order the generator takes it.
struct GeneratorFrequencyCodeVK1 {
    std::array<std::uint8_t, 3> increment{};  // phase increment, least significant byte first
    std::uint8_t clockCode = 0;
    std::uint16_t divider = 0;

    std::uint32_t phaseIncrement() const;
    void setPhaseIncrement(std::uint32_t value);  // keeps the low 24 bits
};

// Each replaces the frequency by the one the generator would produce and fills the code for it.
// Frequency mode 0 sets the signal frequency, any other mode the sample rate of the waveform data.
void quantizeGeneratorFrequencyVK1(GeneratorFrequencyCodeVK1& code, double& frequency, std::uint32_t frequencyMode,
                                   std::uint32_t dataLength, const GeneratorInfo& info);
void quantizeSignalFrequencyVK1(GeneratorFrequencyCodeVK1& code, double& frequency, const GeneratorInfo& info);
// The data length sets the phase increment that steps through the waveform one sample at a time.
void quantizeGeneratorSampleRateVK1(GeneratorFrequencyCodeVK1& code, double& frequency, std::uint32_t dataLength,
                                    const GeneratorInfo& info);

}  // namespace Marlix
