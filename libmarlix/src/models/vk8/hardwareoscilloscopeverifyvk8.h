#pragma once
#include "hardware/hardwareoscilloscopeverifyfx.h"
#include "models/vk8/verificationdatavk8.h"

#include <cstdint>
#include <vector>

namespace Marlix {

// The VK8 oscilloscope: up to four channels sharing converters and sample memory, limits from its
// calibration, and the clock bands of clockBandVK8 deciding which channels can run together.
class HardwareOscilloscopeVerifyVK8 : public AbstractHardwareOscilloscopeVerifyFX3 {
  public:
    explicit HardwareOscilloscopeVerifyVK8(const OscilloscopeInfo* info)
        : AbstractHardwareOscilloscopeVerifyFX3(info, 0x1009) {}

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerifyFX3::getVersion() + 3; }
    const void* getData() const override { return data_.data(); }
    std::uint32_t getDataSize() const override { return data_.size(); }

    // The model fills it from its calibration.
    VerificationDataVK8& data() { return data_; }
    const VerificationDataVK8& data() const { return data_; }

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override;
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
    double verifyTriggerDelay(double delay, std::uint32_t measureMode, double sampleFrequency) const override;
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode, double sampleFrequency) const override;
    // Steps of 0.01.
    double verifySafeGroundThreshold(std::uint16_t channel, double threshold) const override;
    bool isChannelAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                            std::uint8_t resolution, const std::vector<bool>& channels) const override;
    bool isChannelTriggerAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                                   std::uint8_t resolution, const std::vector<bool>& channels) const override;
    double verifyChannelTriggerTime(std::uint16_t channel, std::uint32_t timeIndex, double time,
                                    std::uint32_t measureMode, double sampleFrequency, std::uint32_t triggerKind,
                                    std::uint32_t triggerCondition) const override;

  private:
    // Whether the clock band of a block measurement leaves converters for the channel.
    bool isChannelAvailableInBlockMode(std::uint16_t channel, double sampleFrequency, std::uint8_t resolution,
                                       const std::vector<bool>& channels) const;

    VerificationDataVK8 data_;
};

}  // namespace Marlix
