#pragma once
#include "hardware/hardwareoscilloscopeverifyfx.h"

#include <cstdint>
#include <vector>

namespace Marlix {

// The LQ930, which only streams: at least one sample per stream record, and the sample clocks of
// quantizeSampleFrequencyLQ930. The trigger time-out is the FX2 one.
class HardwareOscilloscopeVerifyLQ930 : public AbstractHardwareOscilloscopeVerifyFX2 {
  public:
    explicit HardwareOscilloscopeVerifyLQ930(const OscilloscopeInfo* info)
        : AbstractHardwareOscilloscopeVerifyFX2(info, 0x1007) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerifyFX2::getVersion() + 2; }

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override;
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
};

}  // namespace Marlix
