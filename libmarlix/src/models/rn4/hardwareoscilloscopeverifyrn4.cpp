/*
 * Fits requested sample frequencies and trigger time-outs to what a 100 MHz clock with a
 * whole-number divisor can give, so that callers see the value they will really get.
 */
#include "models/rn4/hardwareoscilloscopeverifyrn4.h"

#include "hardware/offeredsamplefrequency.h"
#include "models/triggertiming.h"

#include <cmath>

namespace Marlix {

namespace {

constexpr double kClock = 100e6;

}  // namespace

double HardwareOscilloscopeVerifyRN4::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                            std::uint8_t resolution,
                                                            const std::vector<bool>& channels) const {
    // The divisor is rounded, not the frequency: an offered 30 MHz gives 3.33, so 3, and comes
    // back as 33.33 MHz.
    return quantizeOffered(*this, frequency, measureMode, resolution, channels, [](double offered) {
        return kClock / static_cast<double>(std::llround(kClock / offered));
    });
}

double HardwareOscilloscopeVerifyRN4::verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                                           double sampleFrequency) const {
    // The base class's result is what gets rounded; a -1 from it passes unchanged.
    return timeOutInWholeSamples(
        AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode, sampleFrequency),
        sampleFrequency);
}

}  // namespace Marlix
