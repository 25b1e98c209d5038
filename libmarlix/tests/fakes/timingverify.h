#pragma once
// An oscilloscope verification with the limits the base leaves open: the instrument times trigger
// time-outs up to 1e6 samples (so the hardware maximum falls as the sample frequency rises), delays
// up to 1e6 samples, and takes record lengths in steps of 16. Record length and sample frequency
// requests and trigger time verifications are logged in the order they arrive; a test may declare
// channel triggers unavailable.
#include "fakes/fakecalllog.h"
#include "hardware/hardwareoscilloscopeverify.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Marlix::Fakes {

class TimingVerify : public AbstractHardwareOscilloscopeVerify {
  public:
    static constexpr double kTimedSamples = 1e6;
    static constexpr std::uint64_t kRecordLengthStep = 16;

    using AbstractHardwareOscilloscopeVerify::AbstractHardwareOscilloscopeVerify;

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override {
        log.add("verifyRecordLength");
        const std::uint64_t verified =
            AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
        return std::max(verified / kRecordLengthStep * kRecordLengthStep, kRecordLengthStep);
    }
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override {
        log.add("verifySampleFrequency");
        return AbstractHardwareOscilloscopeVerify::verifySampleFrequency(frequency, measureMode, resolution,
                                                                         channels);
    }
    double verifyTriggerDelay(double delay, std::uint32_t measureMode, double sampleFrequency) const override {
        if (measureMode != kMeasureModeBlock || sampleFrequency <= 0) {
            return 0.0;
        }
        return std::clamp(delay, 0.0, kTimedSamples / sampleFrequency);
    }
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode, double sampleFrequency) const override {
        const double base = AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode,
                                                                                     sampleFrequency);
        return sampleFrequency > 0 && base > 0 ? std::min(base, kTimedSamples / sampleFrequency) : base;
    }

    bool isChannelTriggerAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                                   std::uint8_t resolution, const std::vector<bool>& channels) const override {
        return ((unavailableTriggers >> channel) & 1u) == 0 &&
               AbstractHardwareOscilloscopeVerify::isChannelTriggerAvailable(channel, measureMode, sampleFrequency,
                                                                              resolution, channels);
    }
    double verifyChannelTriggerTime(std::uint16_t channel, std::uint32_t timeIndex, double time,
                                    std::uint32_t measureMode, double sampleFrequency, std::uint32_t kind,
                                    std::uint32_t condition) const override {
        log.add("verifyChannelTriggerTime(" + std::to_string(channel) + "," + std::to_string(timeIndex) + "," +
                std::to_string(condition) + ")");
        return AbstractHardwareOscilloscopeVerify::verifyChannelTriggerTime(channel, timeIndex, time, measureMode,
                                                                            sampleFrequency, kind, condition);
    }

    mutable FakeCallLog log;
    std::uint32_t unavailableTriggers = 0;  // bit per channel
};

}  // namespace Marlix::Fakes
