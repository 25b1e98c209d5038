/*
 * Limits requested oscilloscope settings to what the capability record allows, without touching an
 * instrument. Values out of range are mostly pulled to a limit, while an unknown mode, resolution
 * or channel gives 0. Streaming has further limits from buffer size and data rate, which depend on
 * the number of active channels and the bytes per sample. The automatic choice of resolution calls
 * the virtual frequency check, so a model that replaces that check also changes the choice.
 */
#include "hardware/hardwareoscilloscopeverify.h"

#include "base/numberutils.h"
#include "hardware/verifyclamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Marlix {

namespace {

// Counting at least one channel also keeps the divisors built from this number above zero.
std::uint64_t activeChannels(const std::vector<bool>& channels) {
    return std::max<std::uint64_t>(Common::countSetBits(channels), 1);
}

// The range test comes first: it protects the shift here and the per-mode arrays that
// verifySampleFrequency indexes afterwards.
bool offersMode(const OscilloscopeInfo& info, std::uint32_t measureMode) {
    return measureMode < kMeasureModeCount && ((info.measureModes >> measureMode) & 1u) != 0;
}

}  // namespace

// A length of 0 becomes 1 and a long one is cut to the mode's maximum. In stream mode the buffer
// can cut it further: with 1,000,000 bytes, three channels and 12 bits, a sample of the record
// needs 2 * 3 * 2 = 12 bytes, which leaves 83,333 samples.
std::uint64_t AbstractHardwareOscilloscopeVerify::verifyRecordLength(
    std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
    const std::vector<bool>& channels) const {
    if (measureMode >= kMeasureModeCount) {
        return 0;
    }
    std::uint64_t result = length == 0 ? 1 : std::min(length, info_->recordLengthMax[measureMode]);
    if (measureMode == kMeasureModeStream && info_->streamBufferSize != 0) {
        // A stream record of all active channels must fit twice into the driver's buffer.
        const auto bytesPerSample = static_cast<std::uint8_t>(std::ceil(resolution * 0.125));
        const std::uint64_t bytesPerRecordSample = 2 * activeChannels(channels) * bytesPerSample;
        // A resolution of 0 makes the byte count 0, and the buffer limit is then skipped instead
        // of dividing by zero.
        if (bytesPerRecordSample != 0) {
            result = std::min<std::uint64_t>(result, info_->streamBufferSize / bytesPerRecordSample);
        }
    }
    return result;
}

// The position of the resolution in the list selects the frequency limits of the mode, so a
// resolution without an entry in both limit lists yields 0 as well.
double AbstractHardwareOscilloscopeVerify::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                                 std::uint8_t resolution,
                                                                 const std::vector<bool>& channels) const {
    const OscilloscopeInfo& info = *info_;
    if (!offersMode(info, measureMode)) {
        return 0.0;
    }
    const auto found = std::find(info.resolutions.begin(), info.resolutions.end(), resolution);
    const auto index = static_cast<std::size_t>(found - info.resolutions.begin());
    const std::vector<double>& minima = info.sampleFrequencyMin[measureMode];
    const std::vector<double>& maxima = info.sampleFrequencyMax[measureMode];
    if (found == info.resolutions.end() || index >= minima.size() || index >= maxima.size()) {
        return 0.0;
    }
    double result = clampLowerFirst(frequency, minima[index], maxima[index]);
    // The data rate is applied after the range and therefore wins over the minimum. At 40,000,000
    // bytes per second, two channels of 12 bits take 4 bytes per tick, so the result is at most 10
    // MHz. A rate of 0 sets no limit.
    if (measureMode == kMeasureModeStream && info.streamDataRateMax > 0) {
        // Streaming carries 8-bit samples in one byte and everything above in two.
        const double bytesPerSample = resolution <= 8 ? 1.0 : 2.0;
        const double bytesPerTick = bytesPerSample * static_cast<double>(activeChannels(channels));
        if (info.streamDataRateMax < result * bytesPerTick) {
            result = info.streamDataRateMax / bytesPerTick;
        }
    }
    return result;
}

void AbstractHardwareOscilloscopeVerify::verifySampleFrequencies(double* frequencies, std::uint32_t count,
                                                                 std::uint32_t measureMode,
                                                                 std::uint32_t autoResolutionMode,
                                                                 std::uint8_t resolution,
                                                                 const std::vector<bool>& channels) const {
    if (frequencies == nullptr) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // The resolution parameter is overwritten for each element before it is used, so one
        // element's choice doesn't affect the next. With an empty resolution list the caller's
        // value stays in use.
        if (autoResolutionMode != 0 && !info_->resolutions.empty()) {
            resolution = info_->resolutions[findAutoResolutionIndex(*this, frequencies[i], measureMode,
                                                                    autoResolutionMode, channels)];
        }
        frequencies[i] = verifySampleFrequency(frequencies[i], measureMode, resolution, channels);
    }
}

// With room for 1,000,000 samples and records of 30,000, a request for 100 segments becomes 33. A
// record longer than the memory, or a count of 0, gives 1. A record length of 0 skips the
// division.
std::uint32_t AbstractHardwareOscilloscopeVerify::verifySegmentCount(std::uint32_t count,
                                                                     std::uint64_t recordLength) const {
    // Segments share the block memory; count > memory / length is count * length > memory
    // without the overflow.
    const std::uint64_t memory = info_->recordLengthMax[kMeasureModeBlock];
    std::uint64_t result = count;
    if (recordLength != 0 && result > memory / recordLength) {
        result = memory / recordLength;
    }
    if (result == 0) {
        return 1;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(result, info_->segmentCountMax));
}

// Whatever is asked, the answer is 0, which callers read as having no trigger delay; a model with
// one overrides this.
double AbstractHardwareOscilloscopeVerify::verifyTriggerDelay(double, std::uint32_t, double) const {
    return 0.0;
}

// Only block mode has a time-out. Exactly -1 is kept as the endless wait, while other negative
// values such as -0.5 become 0. NaN needs its own test because it fails every comparison. There is
// no upper limit here, so the largest double comes back unchanged.
double AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                                                double) const {
    if (measureMode != kMeasureModeBlock) {
        return 0.0;
    }
    if (timeOut == -1.0) {
        return -1.0;
    }
    if (timeOut < 0.0 || std::isnan(timeOut)) {
        return 0.0;
    }
    return timeOut;
}

double AbstractHardwareOscilloscopeVerify::verifySafeGroundThreshold(std::uint16_t channel,
                                                                     double threshold) const {
    if (channel >= info_->channels.size()) {
        return 0.0;
    }
    const OscilloscopeChannelInfo& channelInfo = *info_->channels[channel];
    return clampLowerFirst(threshold, channelInfo.safeGroundThresholdMin, channelInfo.safeGroundThresholdMax);
}

bool AbstractHardwareOscilloscopeVerify::isChannelAvailable(std::uint16_t, std::uint32_t, double,
                                                            std::uint8_t, const std::vector<bool>&) const {
    return true;
}

// Goes through the virtual isChannelAvailable, so a model that restricts channels there restricts
// their triggers too.
bool AbstractHardwareOscilloscopeVerify::isChannelTriggerAvailable(std::uint16_t channel,
                                                                   std::uint32_t measureMode,
                                                                   double sampleFrequency,
                                                                   std::uint8_t resolution,
                                                                   const std::vector<bool>& channels) const {
    return measureMode == kMeasureModeBlock &&
           isChannelAvailable(channel, measureMode, sampleFrequency, resolution, channels);
}

// Only negative times are changed; there is no upper limit or step size at this level.
double AbstractHardwareOscilloscopeVerify::verifyChannelTriggerTime(std::uint16_t, std::uint32_t, double time,
                                                                    std::uint32_t, double, std::uint32_t,
                                                                    std::uint32_t) const {
    return time < 0.0 ? 0.0 : time;
}

// Searches from the last resolution down to index 1, with index 0 as the fallback when none is
// fast enough. If the maxima are 1 GHz, 500 MHz and 100 MHz, a request for 200 MHz fails at index
// 2 and returns 1. The result is the highest resolution only if the list is in ascending order.
std::uint32_t findAutoResolutionIndex(const AbstractHardwareOscilloscopeVerify& verify, double frequency,
                                      std::uint32_t measureMode, std::uint32_t autoResolutionMode,
                                      const std::vector<bool>& channels) {
    const OscilloscopeInfo& info = verify.info();
    if (measureMode >= kMeasureModeCount || info.sampleFrequencyMax[measureMode].empty()) {
        return 0;
    }
    // Capped at the maximum of the first resolution: without this, a request beyond it could be
    // met by no entry and would end at index 0 even if a higher resolution is just as fast.
    const double target = std::min(frequency, info.sampleFrequencyMax[measureMode][0]);
    for (std::size_t i = info.resolutions.size(); i-- > 1;) {
        const bool enhanced = i < info.resolutionEnhanced.size() && info.resolutionEnhanced[i];
        if (enhanced && autoResolutionMode != 2) {
            continue;
        }
        // Asking for the largest double returns the highest frequency this resolution can reach
        // with these channels, including the streaming data rate.
        const double reachable = verify.verifySampleFrequency(std::numeric_limits<double>::max(), measureMode,
                                                              info.resolutions[i], channels);
        if (reachable >= target) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return 0;
}

}  // namespace Marlix
