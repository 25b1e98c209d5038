/*
 * Adjusts requested settings to what the VK8 can do and tells which channels remain usable. Record
 * length, time-out and safe-ground threshold pass through the base class first and are then
 * narrowed further. Sample frequencies are held to a limit from the calibration data and quantized
 * to the clocks of the resolution. In block mode, channel availability follows from the clock band
 * of the frequency and the channels already active.
 */
#include "models/vk8/hardwareoscilloscopeverifyvk8.h"

#include "base/numberutils.h"
#include "models/channelbits.h"
#include "hardware/offeredsamplefrequency.h"
#include "models/roundedsteps.h"
#include "models/triggertiming.h"
#include "models/vk8/clockbandvk8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Marlix {

namespace {

constexpr double kDelaySamplesMax = 2.0 * 4261412864.0;
constexpr double kTimeOutGranulesMax = 4294967295.0;
constexpr double kTriggerTimeSamplesMax = 67108863.0;

std::size_t activeChannels(const std::vector<bool>& channels) {
    return Common::countSetBits(channels);
}

// The clock divided by a whole number, at least 1, that comes nearest to the frequency.
double dividedClock(double clock, double frequency) {
    // Asking 30 MHz of a 100 MHz clock gives the ratio 3.33, divider 3 and 33.3 MHz, so the result
    // can lie above the request. The lower bound of 1 keeps it from exceeding the clock.
    return clock / static_cast<double>(std::lround(std::max(1.0, clock / frequency)));
}

double quantizeSampleFrequency(double frequency, std::uint8_t resolution) {
    switch (resolution) {
        case 8:
            // Nothing lies between the fixed steps: 400 MHz at 8 bits falls to the last branch,
            // whose divider is then 1, and gives 200 MHz.
            return frequency >= 1e9 ? 1e9 : frequency >= 500e6 ? 500e6 : dividedClock(200e6, frequency);
        case 12:
        case 14:
            return frequency >= 500e6 ? 500e6 : frequency >= 200e6 ? 200e6 : dividedClock(100e6, frequency);
        case 16:
            // 16 bits have no fixed steps above the divided clock, so 6.25 MHz is the most they
            // get.
            return dividedClock(6.25e6, frequency);
        default:
            return frequency;
    }
}

// The active channels share the memory; samples above 8 bits take two places.
std::uint64_t blockMemoryPerChannel(const VerificationDataVK8& data, std::uint8_t resolution,
                                    const std::vector<bool>& channels) {
    std::uint64_t memory = data.memorySamples();
    const std::size_t active = activeChannels(channels);
    // Three active channels get a quarter each, just as four do, and with none active the whole
    // memory counts. Two channels at 14 bits get a quarter too: half for sharing, then half for
    // the sample size.
    if (active == 2) {
        memory /= 2;
    } else if (active > 2) {
        memory /= 4;
    }
    return resolution > 8 ? memory / 2 : memory;
}

}  // namespace

std::uint64_t HardwareOscilloscopeVerifyVK8::verifyRecordLength(std::uint64_t length, std::uint32_t measureMode,
                                                                std::uint8_t resolution,
                                                                const std::vector<bool>& channels) const {
    const std::uint64_t verified =
        AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    const std::uint64_t memory = blockMemoryPerChannel(data_, resolution, channels);
    // Only block mode is bound by the instrument's memory; other modes keep the base class's
    // length.
    return measureMode == kMeasureModeBlock ? std::min(verified, memory) : verified;
}

double HardwareOscilloscopeVerifyVK8::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                            std::uint8_t resolution,
                                                            const std::vector<bool>& channels) const {
    // Capped before the narrowing, as 256 channels would otherwise wrap to 0.
    const auto active = static_cast<std::uint8_t>(std::min<std::size_t>(activeChannels(channels), 255));
    // A limit of 0 from the calibration leaves nothing to reach either.
    return quantizeOffered(
        *this, frequency, measureMode, resolution, channels,
        [resolution](double limited) { return quantizeSampleFrequency(limited, resolution); },
        sampleFrequencyMaxVK8(data_, resolution, active));
}

double HardwareOscilloscopeVerifyVK8::verifyTriggerDelay(double delay, std::uint32_t measureMode,
                                                         double sampleFrequency) const {
    return delayInWholeSamples(delay, measureMode, sampleFrequency, kDelaySamplesMax);
}

// An eighth of the sample frequency is the granule rate: at 100 MHz 12.5 million a second, or 80
// ns each.
double HardwareOscilloscopeVerifyVK8::verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                                           double sampleFrequency) const {
    // The FPGA counts the time-out in granules of 8 samples.
    return timeOutInGranules(
        AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode, sampleFrequency),
        sampleFrequency * 0.125, 1.0, kTimeOutGranulesMax);
}

double HardwareOscilloscopeVerifyVK8::verifySafeGroundThreshold(std::uint16_t channel, double threshold) const {
    return roundedToSteps(AbstractHardwareOscilloscopeVerify::verifySafeGroundThreshold(channel, threshold), 100.0);
}

bool HardwareOscilloscopeVerifyVK8::isChannelAvailable(std::uint16_t channel, std::uint32_t measureMode,
                                                       double sampleFrequency, std::uint8_t resolution,
                                                       const std::vector<bool>& channels) const {
    // Outside block mode the clock bands play no part and each channel is available.
    return measureMode != kMeasureModeBlock ||
           isChannelAvailableInBlockMode(channel, sampleFrequency, resolution, channels);
}

bool HardwareOscilloscopeVerifyVK8::isChannelTriggerAvailable(std::uint16_t channel, std::uint32_t measureMode,
                                                              double sampleFrequency, std::uint8_t resolution,
                                                              const std::vector<bool>& channels) const {
    // The opposite default to isChannelAvailable: outside block mode no channel can trigger.
    return measureMode == kMeasureModeBlock &&
           isChannelAvailableInBlockMode(channel, sampleFrequency, resolution, channels);
}

double HardwareOscilloscopeVerifyVK8::verifyChannelTriggerTime(std::uint16_t, std::uint32_t, double time,
                                                               std::uint32_t, double sampleFrequency, std::uint32_t,
                                                               std::uint32_t) const {
    return triggerTimeInWholeSamples(time, sampleFrequency, 8.0, kTriggerTimeSamplesMax);
}

bool HardwareOscilloscopeVerifyVK8::isChannelAvailableInBlockMode(std::uint16_t channel, double sampleFrequency,
                                                                  std::uint8_t resolution,
                                                                  const std::vector<bool>& channels) const {
    std::uint32_t band = 0;
    std::uint32_t clockMode = 0;
    // Uses the calibrated band edges, so the frequency at which channels drop out can differ
    // between instruments. Only the band matters below.
    clockBandVK8(data_, band, clockMode, resolution, sampleFrequency, false);
    const std::size_t active = activeChannels(channels);
    // The question is whether the channel is in the active set or could still join it. At 14 and
    // 16 bits the band is 5 at any frequency, so all channels stay available.
    switch (band) {
        case 2:
        case 5:  // the slowest band of a resolution: converters for every channel
            return true;
        case 1:
        case 4:  // converters for two channels
            // With at most one channel active any other may join; with two active only those two
            // qualify. Three or more make even enabled channels unavailable.
            return active <= 1 || (active == 2 && isChannelEnabled(channels, channel));
        case 0:
        case 3:  // every converter on one channel
            // With nothing active any channel may be the first; after that only the active one
            // qualifies.
            return active == 0 || (active == 1 && isChannelEnabled(channels, channel));
        default:
            // Band 6, a resolution other than 8, 12, 14 or 16 bits, has no usable channel.
            return false;
    }
}

}  // namespace Marlix
