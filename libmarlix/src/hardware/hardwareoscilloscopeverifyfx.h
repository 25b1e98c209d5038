#pragma once
// The oscilloscope verification classes the FX2 and FX3 layers install, and the step quantiser the
// FX2 trigger time-out shares with the models.
#include "hardware/hardwareoscilloscopeverify.h"

#include <cstdint>

namespace Marlix {

// Whole steps of the given size, at most maxSteps of them; 0 for a value or step at or below 0,
// or NaN.
std::uint32_t quantizeToSteps(double value, std::uint16_t maxSteps, double step);

// The FX2 instruments time their trigger time-out in steps of 10 ms, up to 655.35 s.
class AbstractHardwareOscilloscopeVerifyFX2 : public AbstractHardwareOscilloscopeVerify {
  public:
    explicit AbstractHardwareOscilloscopeVerifyFX2(const OscilloscopeInfo* info,
                                                   std::uint32_t typeCode = 0x1002)
        : AbstractHardwareOscilloscopeVerify(info, typeCode) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerify::getVersion() + 2; }
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                double sampleFrequency) const override;
};

class AbstractHardwareOscilloscopeVerifyFX3 : public AbstractHardwareOscilloscopeVerify {
  public:
    explicit AbstractHardwareOscilloscopeVerifyFX3(const OscilloscopeInfo* info,
                                                   std::uint32_t typeCode = 0x1008)
        : AbstractHardwareOscilloscopeVerify(info, typeCode) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerify::getVersion() + 2; }
};

}  // namespace Marlix
