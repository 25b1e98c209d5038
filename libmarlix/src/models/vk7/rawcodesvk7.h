#pragma once
// The sample codes of the VK7's converter at the resolution in use.
#include <cstdint>

#include "models/vk7/oscilloscopecalibrationvk7.h"

namespace Marlix {

struct RawCodesVK7 {
    // The calibrated smallest code, raised to minus full scale where it lies beyond.
    std::uint64_t min = 0;
    std::uint64_t zero = 0;
    std::uint64_t max = 0;
    // The positive full scale is reachable when the codes above zero are at least as many as those
    // below it.
    bool rangeMaxReachable = false;
};

// Resolution index 0 to 3 for 8, 12, 14 and 16 bits; 12 bits in clock mode 3 come from the
// 14-bit converter.
RawCodesVK7 rawCodesVK7(const OscilloscopeCalibrationVK7& calibration, std::uint32_t resolutionIndex,
                        std::uint32_t clockMode);

}  // namespace Marlix
