#pragma once
// Verification base of the oscilloscopes: turns a requested setting into the value the instrument
// would take, from the capability record alone. Models replace the quantisers they know better.
//
// "channels" is the bit vector of enabled channels; when none is set, one active channel is assumed.
#include "hardware/hardwareverify.h"
#include "hardware/oscilloscopeinfo.h"

#include <cstdint>
#include <vector>

namespace Marlix {

class AbstractHardwareOscilloscopeVerify : public AbstractHardwareVerify {
  public:
    explicit AbstractHardwareOscilloscopeVerify(const OscilloscopeInfo* info, std::uint32_t typeCode = 0)
        : AbstractHardwareVerify(typeCode), info_(info) {}

    std::uint32_t getVersion() const override { return AbstractHardwareVerify::getVersion() + 1; }

    virtual std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode,
                                             std::uint8_t resolution,
                                             const std::vector<bool>& channels) const;
    // 0 when the mode or the resolution is not offered.
    virtual double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                         const std::vector<bool>& channels) const;
    // In place; with an auto resolution mode other than 0 each element picks its own resolution.
    virtual void verifySampleFrequencies(double* frequencies, std::uint32_t count, std::uint32_t measureMode,
                                         std::uint32_t autoResolutionMode, std::uint8_t resolution,
                                         const std::vector<bool>& channels) const;
    virtual std::uint32_t verifySegmentCount(std::uint32_t count, std::uint64_t recordLength) const;
    // A maximum of 0 (asked with the largest double) means the instrument has no trigger delay.
    virtual double verifyTriggerDelay(double delay, std::uint32_t measureMode, double sampleFrequency) const;
    // -1 waits forever. Asked with the largest double it gives the longest time-out the instrument
    // times itself; the front object times longer ones in software.
    virtual double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                        double sampleFrequency) const;
    virtual double verifySafeGroundThreshold(std::uint16_t channel, double threshold) const;
    virtual bool isChannelAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                                    std::uint8_t resolution, const std::vector<bool>& channels) const;
    virtual bool isChannelTriggerAvailable(std::uint16_t channel, std::uint32_t measureMode,
                                           double sampleFrequency, std::uint8_t resolution,
                                           const std::vector<bool>& channels) const;
    virtual double verifyChannelTriggerTime(std::uint16_t channel, std::uint32_t timeIndex, double time,
                                            std::uint32_t measureMode, double sampleFrequency,
                                            std::uint32_t triggerKind, std::uint32_t triggerCondition) const;

    const OscilloscopeInfo& info() const { return *info_; }

  private:
    const OscilloscopeInfo* info_;
};

// Index into OscilloscopeInfo::resolutions of the highest resolution that still reaches the
// requested sample frequency. Auto resolution mode 1 skips enhanced resolutions, mode 2 takes all.
std::uint32_t findAutoResolutionIndex(const AbstractHardwareOscilloscopeVerify& verify, double frequency,
                                      std::uint32_t measureMode, std::uint32_t autoResolutionMode,
                                      const std::vector<bool>& channels);

}  // namespace Marlix
