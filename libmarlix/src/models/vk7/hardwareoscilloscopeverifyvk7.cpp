/*
 * Turns requested VK7 settings into ones the hardware can run: record length, sample rate, trigger
 * delay, time-out and trigger times, and which channels stay available. Rates are settled by a
 * local helper that picks an interleaved rate, an integer division or a sample clock; the methods
 * supply limits and step sizes to shared rounding helpers. Results depend on the arguments, the
 * oscilloscope info and the verification data, and no method here changes the object. Time-out,
 * delay and trigger time are counted in samples, so they need a rate that has already been
 * verified.
 */
#include "models/vk7/hardwareoscilloscopeverifyvk7.h"

#include "base/numberutils.h"
#include "models/channelbits.h"
#include "hardware/offeredsamplefrequency.h"
#include "models/triggertiming.h"
#include "models/vk7/sampleclockvk7.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

// At 16 bits the rates are this clock divided by a whole number.
constexpr double k16BitClock = 6.25e6;
constexpr double kDelaySamplesMax = 4.0 * 4278190080.0;
constexpr double kTimeOutGranulesMin = 2.0;
constexpr double kTimeOutGranulesMax = 2147483647.0;
// 2^26 - 1 samples, about 134 ms at 500 MHz.
constexpr double kTriggerTimeSamplesMax = 67108863.0;

bool bothChannelsEnabled(const std::vector<bool>& channels) {
    return isChannelEnabled(channels, 0) && isChannelEnabled(channels, 1);
}

// The thresholds are tested from the top down, so each branch may assume that the rate lies below
// the earlier ones. With channel 1 off, 400 MHz becomes 500 MHz and 300 MHz becomes 200 MHz; 120
// MHz becomes 100 MHz. At 100 MHz and below, the resolution decides how the rate is divided.
double quantizeSampleFrequency(const VerificationDataVK7& data, double frequency, std::uint8_t resolution,
                               const std::vector<bool>& channels) {
    // The cap comes first so that a two-channel request is matched against the thresholds with a
    // rate both channels can have.
    if (resolution <= 12 && bothChannelsEnabled(channels)) {
        frequency = std::min(frequency, data.sampleFrequencyMaxTwoChannels());
    }
    // The interleaved rates: all converters on channel 0, or half of them on each channel.
    if (!isChannelEnabled(channels, 1) && frequency > 350e6) {
        return 500e6;
    }
    if (frequency > 150e6) {
        return 200e6;
    }
    if (frequency > 100e6) {
        return 100e6;
    }
    if (resolution == 16) {
        const double divider = k16BitClock / frequency;
        // A request of 2 MHz gives 3.125, rounded to 3, hence about 2.083 MHz. Below 0.5 the
        // rounding would yield 0 and a division by zero, so such requests get the undivided clock.
        return divider < 0.5 ? k16BitClock : k16BitClock / std::min(std::round(divider), static_cast<double>(k16BitDividerMaxVK7));
    }
    if (resolution == 14) {
        return 100e6 / quantizeDividerVK7(100e6, frequency, k100MHzDividerMaxVK7);
    }
    std::uint32_t clockCode = 0;
    // Only the rate matters here; the clock code is a by-product that is dropped.
    return quantizeSampleClockVK7(frequency, clockCode);
}

}  // namespace

std::uint64_t HardwareOscilloscopeVerifyVK7::verifyRecordLength(std::uint64_t length, std::uint32_t measureMode,
                                                                std::uint8_t resolution,
                                                                const std::vector<bool>& channels) const {
    const std::uint64_t verified =
        AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    // Two channels share the sample memory.
    const std::uint64_t memory = info().recordLengthMax[kMeasureModeBlock];
    const std::uint64_t blockMemory = bothChannelsEnabled(channels) ? memory / 2 : memory;
    // The memory limit applies on top of the base class's result and in block mode alone; other
    // modes keep that result unchanged.
    return measureMode == kMeasureModeBlock ? std::min(verified, blockMemory) : verified;
}

double HardwareOscilloscopeVerifyVK7::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                            std::uint8_t resolution,
                                                            const std::vector<bool>& channels) const {
    return quantizeOffered(*this, frequency, measureMode, resolution, channels, [&](double offered) {
        return quantizeSampleFrequency(data_, offered, resolution, channels);
    });
}

double HardwareOscilloscopeVerifyVK7::verifyTriggerDelay(double delay, std::uint32_t measureMode,
                                                         double sampleFrequency) const {
    // The limit is 17,112,760,320 samples, which lasts about 34.2 s at 500 MHz.
    return delayInWholeSamples(delay, measureMode, sampleFrequency, kDelaySamplesMax);
}

double HardwareOscilloscopeVerifyVK7::verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                                           double sampleFrequency) const {
    // The FPGA counts the time-out in granules of 4 samples, of 8 at the full 500 MHz.
    const double granule = sampleFrequency == 500e6 ? 8.0 : 4.0;
    // The base class's result is passed on with the granule rate: 500 MHz / 8 gives 62.5 MHz, or
    // 16 ns a granule, and 200 MHz / 4 gives 50 MHz, or 20 ns. The exact comparison with 500e6
    // relies on a verified rate, because the quantizer returns that very literal.
    return timeOutInGranules(
        AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode, sampleFrequency),
        sampleFrequency / granule, kTimeOutGranulesMin, kTimeOutGranulesMax);
}

bool HardwareOscilloscopeVerifyVK7::isChannelAvailable(std::uint16_t channel, std::uint32_t measureMode,
                                                       double sampleFrequency, std::uint8_t resolution,
                                                       const std::vector<bool>& channels) const {
    if (measureMode == kMeasureModeBlock) {
        // From the rate at which channel 0 takes every converter on, channel 1 has none left.
        return sampleFrequency < data_.sampleFrequencyMax() || channel == 0;
    }
    // A single channel may stream faster than two could share the transfer.
    const double bytesPerSecond = resolution < 9 ? sampleFrequency : 2.0 * sampleFrequency;
    // With one channel enabled that needs more than half the stream rate, only that channel
    // remains available. For a limit of 40 MB/s, 12 bits at 15 MHz take 30 MB/s, above the 20 MB/s
    // share, so the other channel is refused. With none or both enabled the test does not apply.
    if (Common::countSetBits(channels) == 1 && info().streamDataRateMax * 0.5 < bytesPerSecond) {
        return isChannelEnabled(channels, channel);
    }
    return true;
}

double HardwareOscilloscopeVerifyVK7::verifyChannelTriggerTime(std::uint16_t, std::uint32_t, double time,
                                                               std::uint32_t, double sampleFrequency,
                                                               std::uint32_t, std::uint32_t triggerCondition) const {
    // The rate and the trigger condition alone shape the result; channel, time index, measure mode
    // and trigger kind play no part.
    return triggerTimeInWholeSamples(time, sampleFrequency, triggerCondition == 1 ? 9.0 : 8.0,
                                     kTriggerTimeSamplesMax);
}

}  // namespace Marlix
