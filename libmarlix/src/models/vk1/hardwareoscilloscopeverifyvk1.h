#pragma once
#include "hardware/hardwareoscilloscopeverifyfx.h"

#include <cstdint>
#include <vector>

namespace Marlix {

// The VK1 oscilloscope: a block memory of 262144 samples at 8 bits and half that above, and the
// sample clock of quantizeSampleFrequencyVK1. The trigger time-out is the FX2 one.
class HardwareOscilloscopeVerifyVK1 : public AbstractHardwareOscilloscopeVerifyFX2 {
  public:
    explicit HardwareOscilloscopeVerifyVK1(const OscilloscopeInfo* info)
        : AbstractHardwareOscilloscopeVerifyFX2(info, 0x1004) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerifyFX2::getVersion() + 2; }

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override;
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
};

}  // namespace Marlix
