#pragma once
#include "hardware/hardwareoscilloscopeverifyfx.h"
#include "models/vk7/verificationdatavk7.h"

#include <cstdint>
#include <vector>

namespace Marlix {

// The VK7 oscilloscope: two channels interleaving their converters at the highest rates, the sample
// clocks of quantizeSampleClockVK7, and trigger delay, time-out and times counted by its FPGA.
class HardwareOscilloscopeVerifyVK7 : public AbstractHardwareOscilloscopeVerifyFX2 {
  public:
    explicit HardwareOscilloscopeVerifyVK7(const OscilloscopeInfo* info)
        : AbstractHardwareOscilloscopeVerifyFX2(info, 0x1006) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerifyFX2::getVersion() + 2; }
    const void* getData() const override { return data_.data(); }
    std::uint32_t getDataSize() const override { return data_.size(); }

    // The model fills it from its calibration and its combined state.
    VerificationDataVK7& data() { return data_; }
    const VerificationDataVK7& data() const { return data_; }

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override;
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
    double verifyTriggerDelay(double delay, std::uint32_t measureMode, double sampleFrequency) const override;
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode, double sampleFrequency) const override;
    bool isChannelAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                            std::uint8_t resolution, const std::vector<bool>& channels) const override;
    double verifyChannelTriggerTime(std::uint16_t channel, std::uint32_t timeIndex, double time,
                                    std::uint32_t measureMode, double sampleFrequency, std::uint32_t triggerKind,
                                    std::uint32_t triggerCondition) const override;

  private:
    VerificationDataVK7 data_;
};

}  // namespace Marlix
