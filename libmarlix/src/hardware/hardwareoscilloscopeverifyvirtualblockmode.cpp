/*
 * Verifies settings for block mode emulated on a stream. Record length, trigger time-out and
 * channel trigger time in block mode are worked out against this object's own record, and the two
 * times are converted to samples and back. Sample frequency, and the record length and time-out of
 * other modes, go to the wrapped verifier.
 */
#include "hardware/hardwareoscilloscopeverifyvirtualblockmode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Marlix {

namespace {
constexpr double kTwoTo64 = 18446744073709551616.0;
// One below the largest 32-bit value, 2^32 - 1.
constexpr double kTriggerTimeSamplesMax = 4294967294.0;
constexpr std::uint32_t kTriggerConditionLongerThan = 2;
}  // namespace

std::uint64_t saturatingMultiply(double a, double b) {
    const double product = a * b;
    // The negated test also catches a NaN product, as infinity times zero gives.
    if (std::isnan(a) || std::isnan(b) || !(product >= 0.0)) {
        return 0;
    }
    // Must precede the cast, since converting a double of 2^64 or more to a 64-bit integer is
    // undefined.
    if (a > kTwoTo64 || b > kTwoTo64 || product >= kTwoTo64) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(product);
}

std::uint64_t HardwareOscilloscopeVerifyVirtualBlockMode::verifyRecordLength(
    std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
    const std::vector<bool>& channels) const {
    if (measureMode == kMeasureModeBlock) {
        return AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution,
                                                                      channels);
    }
    return wrapped_->verifyRecordLength(length, measureMode, resolution, channels);
}

double HardwareOscilloscopeVerifyVirtualBlockMode::verifySampleFrequency(
    double frequency, std::uint32_t, std::uint8_t resolution, const std::vector<bool>& channels) const {
    // Block mode runs on the stream, so the stream's limits hold for both.
    return wrapped_->verifySampleFrequency(frequency, kMeasureModeStream, resolution, channels);
}

double HardwareOscilloscopeVerifyVirtualBlockMode::verifyTriggerTimeOut(double timeOut,
                                                                        std::uint32_t measureMode,
                                                                        double sampleFrequency) const {
    if (measureMode != kMeasureModeBlock) {
        return wrapped_->verifyTriggerTimeOut(timeOut, measureMode, sampleFrequency);
    }
    // Exactly -1 is kept as a value of its own; other negative times become 0.
    if (timeOut == -1.0) {
        return -1.0;
    }
    if (std::isnan(timeOut) || timeOut < 0.0) {
        return 0.0;
    }
    // Cuts down to whole samples: 0.00016 s at 10 kHz is 1.6 samples, so 1 sample or 0.0001 s. The
    // frequency is the divisor and must be above zero.
    return static_cast<double>(saturatingMultiply(timeOut, sampleFrequency)) / sampleFrequency;
}

double HardwareOscilloscopeVerifyVirtualBlockMode::verifyChannelTriggerTime(
    std::uint16_t channel, std::uint32_t timeIndex, double time, std::uint32_t measureMode,
    double sampleFrequency, std::uint32_t triggerKind, std::uint32_t triggerCondition) const {
    const double base = AbstractHardwareOscilloscopeVerify::verifyChannelTriggerTime(
        channel, timeIndex, time, measureMode, sampleFrequency, triggerKind, triggerCondition);
    if (triggerCondition != kTriggerConditionLongerThan) {
        throw std::runtime_error("Not implemented!");
    }
    // The emulation counts the duration in whole samples of a 32-bit counter.
    const double samples = std::clamp(base * sampleFrequency, 0.0, kTriggerTimeSamplesMax);
    // Rounds to the nearest sample, unlike the time-out: 0.00016 s at 10 kHz becomes 2 samples, so
    // 0.0002 s.
    return std::round(samples) / sampleFrequency;
}

}  // namespace Marlix
