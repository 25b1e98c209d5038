#include "models/vk7/rawcodesvk7.h"

#include <array>

namespace Marlix {

RawCodesVK7 rawCodesVK7(const OscilloscopeCalibrationVK7& calibration, std::uint32_t resolutionIndex,
                        std::uint32_t clockMode) {
    static constexpr std::array<std::uint16_t, kResolutionsVK7> kZeroCodes{0x80, 0x800, 0x2000, 0x8000};
    RawCodesVK7 codes;
    if (clockMode == 3 && resolutionIndex == 1) {
        codes.min = calibration.rawMinCodes[2] >> 2;
        codes.zero = kZeroCodes[2] >> 2;
        codes.max = calibration.rawMaxCodes[2] >> 2;
    } else {
        codes.min = calibration.rawMinCodes.at(resolutionIndex);
        codes.zero = kZeroCodes.at(resolutionIndex);
        codes.max = calibration.rawMaxCodes.at(resolutionIndex);
    }
    const auto signedCode = [](std::uint64_t code) { return static_cast<std::int64_t>(code); };
    codes.rangeMaxReachable =
        signedCode(codes.zero) - signedCode(codes.min) <= signedCode(codes.max) - signedCode(codes.zero);
    // Values scale by the codes above zero, so codes further below zero than full scale lies above
    // it would read past the range: the smallest code is the range's negative end.
    const std::int64_t top = signedCode(codes.max) + (codes.rangeMaxReachable ? 0 : 1);
    const std::int64_t negativeEnd = 2 * signedCode(codes.zero) - top;
    if (top > signedCode(codes.zero) && signedCode(codes.min) < negativeEnd)
        codes.min = static_cast<std::uint64_t>(negativeEnd);
    return codes;
}

}  // namespace Marlix
