#pragma once
// Verification of the block mode emulated over streaming: block-mode requests are answered from the
// wrapper's own capability record and counted in whole samples; everything the stream decides is
// asked of the wrapped instrument's verification.
#include "base/objectref.h"
#include "hardware/hardwareoscilloscopeverify.h"

#include <cstdint>

namespace Marlix {

constexpr std::uint32_t kVerifyTypeVirtualBlockMode = 0x1001;

// a × b truncated toward zero: 0 when the product is negative or NaN, all ones when it reaches 2^64
// or either factor exceeds 2^64.
std::uint64_t saturatingMultiply(double a, double b);

class HardwareOscilloscopeVerifyVirtualBlockMode final : public AbstractHardwareOscilloscopeVerify {
  public:
    HardwareOscilloscopeVerifyVirtualBlockMode(const OscilloscopeInfo* info,
                                               ObjectRef<AbstractHardwareOscilloscopeVerify> wrapped)
        : AbstractHardwareOscilloscopeVerify(info, kVerifyTypeVirtualBlockMode),
          wrapped_(std::move(wrapped)) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerify::getVersion() + 2; }

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override;
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                double sampleFrequency) const override;
    // Only the condition "longer than" has times here; any other throws "Not implemented!".
    double verifyChannelTriggerTime(std::uint16_t channel, std::uint32_t timeIndex, double time,
                                    std::uint32_t measureMode, double sampleFrequency,
                                    std::uint32_t triggerKind, std::uint32_t triggerCondition) const override;

  private:
    ObjectRef<AbstractHardwareOscilloscopeVerify> wrapped_;
};

}  // namespace Marlix
