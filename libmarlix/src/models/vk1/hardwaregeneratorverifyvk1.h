#pragma once
#include "hardware/hardwareverifyfx.h"

#include <cstdint>

namespace Marlix {

// Predicts the VK1 generator's frequency, offset and waveform length with the quantisers its
// hardware programs them with.
class HardwareGeneratorVerifyVK1 : public AbstractHardwareGeneratorVerifyFX2 {
  public:
    explicit HardwareGeneratorVerifyVK1(const GeneratorInfo* info)
        : AbstractHardwareGeneratorVerifyFX2(info, 0x2001) {}

    std::uint32_t getVersion() const override { return AbstractHardwareGeneratorVerifyFX2::getVersion() + 2; }

    double verifyFrequency(double frequency, std::uint32_t frequencyMode, std::uint32_t signalType,
                           std::uint64_t dataLength, double width) const override;
    // Steps of 10 mV.
    double verifyOffset(double offset, std::uint32_t signalType, double amplitude) const override;
    // The power of two the waveform memory is filled with.
    std::uint64_t verifyDataLength(std::uint64_t length, std::uint32_t signalType) const override;
};

}  // namespace Marlix
