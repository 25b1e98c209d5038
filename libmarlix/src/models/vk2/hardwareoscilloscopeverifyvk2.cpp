/*
 * Rounds requested settings to what the instrument can do. Sample frequencies go through the VK2
 * clock's quantiser within what is offered for the mode, resolution and channels.
 */
#include "models/vk2/hardwareoscilloscopeverifyvk2.h"

#include "hardware/offeredsamplefrequency.h"
#include "models/triggertiming.h"
#include "models/vk2/samplefrequencyvk2.h"

namespace Marlix {

double HardwareOscilloscopeVerifyVK2::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                            std::uint8_t resolution,
                                                            const std::vector<bool>& channels) const {
    return quantizeOffered(*this, frequency, measureMode, resolution, channels,
                           inPlace(resolution, quantizeSampleFrequencyVK2));
}

double HardwareOscilloscopeVerifyVK2::verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                                           double sampleFrequency) const {
    // The general limits are applied first and the rounding to whole samples last, so the value
    // returned is the one that was rounded at this sample frequency.
    return timeOutInWholeSamples(
        AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode, sampleFrequency),
        sampleFrequency);
}

}  // namespace Marlix
