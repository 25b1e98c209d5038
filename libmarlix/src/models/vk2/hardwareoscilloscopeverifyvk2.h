#pragma once
#include "hardware/hardwareoscilloscopeverifyfx.h"

#include <cstdint>
#include <vector>

namespace Marlix {

// The VK2 oscilloscope: the sample clock of quantizeSampleFrequencyVK2 and a trigger time-out counted
// in whole samples.
class HardwareOscilloscopeVerifyVK2 : public AbstractHardwareOscilloscopeVerifyFX2 {
  public:
    explicit HardwareOscilloscopeVerifyVK2(const OscilloscopeInfo* info)
        : AbstractHardwareOscilloscopeVerifyFX2(info, 0x1005) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerifyFX2::getVersion() + 2; }

    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode, double sampleFrequency) const override;
};

}  // namespace Marlix
