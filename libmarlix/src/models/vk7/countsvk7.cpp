/*
 * Works out a measurement's sample counts and its layout in memory. countsVK7 turns ratios and
 * times into saturated integer counts, and memoryLayoutVK7 decides from a separate request whether
 * one channel spreads over both memories, then pads the length to suit.
 */
#include "models/vk7/countsvk7.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hardware/oscilloscopeinfo.h"
#include "models/vk7/sampleclockvk7.h"

namespace Marlix {
namespace {

// A setting with this value asks for the hold-off to be taken from the pre-samples.
constexpr std::uint64_t kHoldOffFromPreSamples = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kTestRecordLevel3 = 150000;
constexpr std::uint64_t kTestRecordBeforeLevel3 = 1000;
// Beyond this many samples in all segments the two-channel layout does not fit the memory.
constexpr std::uint64_t kTwoChannelMemoryLimit = 0x1FFFE00;

// Rounds and saturates, since converting an out-of-range double to an integer is undefined. The
// negated tests catch NaN, which becomes 0, and the int64_t maximum, which as a double rounds up
// to 2^63 and would not fit.
template <typename T>
T roundedTo(double x) {
    const double r = std::round(x);
    if (!(r > static_cast<double>(std::numeric_limits<T>::min())))
        return std::isnan(r) ? T{0} : std::numeric_limits<T>::min();
    if (!(r < static_cast<double>(std::numeric_limits<T>::max())))
        return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

}  // namespace

CountsVK7 countsVK7(const OscilloscopeSettings& settings, std::uint16_t ohmOptionLevel) {
    CountsVK7 out;
    if (settings.connectionTest) {
        // The other counts keep their zero defaults.
        out.recordLength = ohmOptionLevel > 2 ? kTestRecordLevel3 : kTestRecordBeforeLevel3;
        return out;
    }
    out.recordLength = settings.recordLength;
    out.preSampleCount = roundedTo<std::int32_t>(static_cast<double>(settings.recordLength) * settings.preSampleRatio);
    const bool holdOffFromPreSamples = settings.triggerHoldOffCount == kHoldOffFromPreSamples;
    out.holdOffCount = holdOffFromPreSamples ? static_cast<std::uint64_t>(std::int64_t{out.preSampleCount})
                                             : settings.triggerHoldOffCount;
    out.triggerOffset = roundedTo<std::int64_t>(settings.sampleFrequency * settings.triggerDelay);
    // Only a derived hold-off is shifted by the trigger delay: 5000 pre-samples with an offset of
    // 2000 leave 3000, with 8000 they leave 0, and with -2000 they become 7000.
    if (out.triggerOffset != 0 && holdOffFromPreSamples) {
        const auto holdOff = static_cast<std::int64_t>(out.holdOffCount);
        out.holdOffCount = holdOff > out.triggerOffset ? static_cast<std::uint64_t>(holdOff - out.triggerOffset) : 0;
    }
    // A NaN time-out is not 0.
    out.ignoreHoldOff = settings.measureMode == kMeasureModeBlock && !(settings.triggerTimeOut == 0.0);
    return out;
}

MemoryLayoutVK7 memoryLayoutVK7(const MemoryRequestVK7& request) {
    // A longer record is capped instead of wrapping to a small count.
    const auto samples = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(request.recordLength, std::numeric_limits<std::uint32_t>::max()));
    MemoryLayoutVK7 out;
    out.segments = request.segments;
    out.singleChannelInterleave = request.activeChannels != 2;
    if (out.singleChannelInterleave && request.blockMode) {
        // Widened to 64 bits before multiplying, so that many segments cannot overflow it.
        const std::uint64_t total =
            std::uint64_t{paddedSampleCountVK7(samples, request.activeChannels == 1, request.extraSamples)} *
            request.segments;
        // Outside mode 0 interleaving is kept only when needed: one channel with 1000000 padded
        // samples needs it for 40 segments, but not for 10.
        out.singleChannelInterleave = request.clockMode == 0 || total > kTwoChannelMemoryLimit;
    }
    // Padded anew, because the interleaving may have changed since the total was taken.
    out.memoryLength = paddedSampleCountVK7(samples, out.singleChannelInterleave, request.extraSamples);
    out.granule = out.singleChannelInterleave ? 8 : 4;
    return out;
}

}  // namespace Marlix
