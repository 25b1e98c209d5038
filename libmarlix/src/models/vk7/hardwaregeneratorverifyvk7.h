#pragma once
#include "hardware/hardwareverifyfx.h"

#include <cstdint>

namespace Marlix {

// Predicts the VK7 generator's settings with the quantisers its hardware programs them with.
class HardwareGeneratorVerifyVK7 : public AbstractHardwareGeneratorVerifyFX2 {
  public:
    explicit HardwareGeneratorVerifyVK7(const GeneratorInfo* info)
        : AbstractHardwareGeneratorVerifyFX2(info, 0x2002) {}

    std::uint32_t getVersion() const override { return AbstractHardwareGeneratorVerifyFX2::getVersion() + 2; }

    // Steps of 10 fs.
    double verifyEdgeTime(double edgeTime, std::uint32_t signalType, double frequency, double symmetry,
                          double width, double otherEdgeTime) const override;
    // Under auto ranging, in the steps of the smallest range that holds the amplitude.
    double verifyAmplitude(double amplitude, std::uint32_t signalType, bool autoRanging, std::uint32_t rangeIndex,
                           double offset) const override;
    double verifyFrequency(double frequency, std::uint32_t frequencyMode, std::uint32_t signalType,
                           std::uint64_t dataLength, double width) const override;
    // Steps of 0.1 mV.
    double verifyOffset(double offset, std::uint32_t signalType, double amplitude) const override;
    // Whole counts of the pulse timer, from one count to one count short of the period.
    double verifyWidth(double width, std::uint32_t signalType, double frequency) const override;
    // Long waveforms are stored in groups of 4 samples.
    std::uint64_t verifyDataLength(std::uint64_t length, std::uint32_t signalType) const override;
    // Segments of the samples per period the frequency gives, except for arbitrary data played at a
    // set sample rate, whose own length counts.
    std::uint64_t verifyBurstSegmentCount(std::uint64_t count, std::uint32_t signalType, std::uint32_t frequencyMode,
                                          double frequency, std::uint64_t dataLength) const override;
};

}  // namespace Marlix
