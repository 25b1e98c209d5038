/*
 * Narrows the answers of the base verification to what the LQ930 can stream: a record of at least
 * one sample, and a frequency that a whole divider of one of the two base clocks gives.
 */
#include "models/lq930/hardwareoscilloscopeverifylq930.h"

#include "models/lq930/samplefrequencylq930.h"
#include "hardware/offeredsamplefrequency.h"

namespace Marlix {

std::uint64_t HardwareOscilloscopeVerifyLQ930::verifyRecordLength(std::uint64_t length, std::uint32_t measureMode,
                                                                  std::uint8_t resolution,
                                                                  const std::vector<bool>& channels) const {
    const std::uint64_t verified =
        AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    // Only stream mode turns the base's 0 into 1. In another measure mode the 0 passes through, so
    // that a refusal does not become a valid length.
    return verified == 0 && measureMode == kMeasureModeStream ? 1 : verified;
}

double HardwareOscilloscopeVerifyLQ930::verifySampleFrequency(double frequency, std::uint32_t measureMode,
                                                              std::uint8_t resolution,
                                                              const std::vector<bool>& channels) const {
    // Divider and clock select belong together: 70 kHz gives divider 3 on clock 1, so the answer
    // is about 66.67 kHz.
    return quantizeOffered(*this, frequency, measureMode, resolution, channels, [](double offered) {
        std::uint8_t clockSelect = 0;
        const std::uint32_t divider = quantizeSampleFrequencyLQ930(offered, clockSelect);
        return sampleFrequencyLQ930(divider, clockSelect);
    });
}

}  // namespace Marlix
