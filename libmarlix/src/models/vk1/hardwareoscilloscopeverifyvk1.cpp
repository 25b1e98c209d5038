/*
 * Narrows the generic oscilloscope checks to this instrument's memory and sample clock.
 */
#include "models/vk1/hardwareoscilloscopeverifyvk1.h"

#include "hardware/offeredsamplefrequency.h"
#include "models/vk1/samplefrequencyvk1.h"

#include <algorithm>

namespace Marlix {

std::uint64_t HardwareOscilloscopeVerifyVK1::verifyRecordLength(std::uint64_t length, std::uint32_t measureMode,
                                                                std::uint8_t resolution,
                                                                const std::vector<bool>& channels) const {
    const std::uint64_t verified =
        AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    // Samples above 8 bits take two bytes, so half as many fit. A block request of 200000 that
    // passes the base check stays at 200000 at 8 bits but becomes 131072 at 12.
    const std::uint64_t blockMemory = resolution < 9 ? 262144 : 131072;
    return measureMode == kMeasureModeBlock ? std::min(verified, blockMemory) : verified;
}

double HardwareOscilloscopeVerifyVK1::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                            std::uint8_t resolution,
                                                            const std::vector<bool>& channels) const {
    // The quantizer is the one start() takes its clock code from, so both follow the same
    // rounding.
    return quantizeOffered(*this, frequency, measureMode, resolution, channels,
                           inPlace(resolution, quantizeSampleFrequencyVK1));
}

}  // namespace Marlix
