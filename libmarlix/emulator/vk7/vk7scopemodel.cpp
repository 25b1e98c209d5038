/*
 * Supplies a repeatable set of board imperfections and derives from it what calibration reports:
 * the offset code that cancels a zero error, and the codes a range reaches at each resolution.
 */
#include "emulator/vk7/vk7scopemodel.h"

#include <cmath>

namespace Marlix::Emulator {

Vk7ScopeModel Vk7ScopeModel::standard() {
    Vk7ScopeModel model;
    // The sine varies the errors by channel and range but keeps them within 0.012 of full scale,
    // about 393 offset codes from the centre.
    for (int channel = 0; channel < 2; ++channel)
        for (int range = 0; range < kVk7VoltsRanges; ++range)
            model.zeroError[channel][range] = 0.012 * std::sin(2.3 * channel + 1.1 * range + 0.7);
    model.ohm[0] = {1.0021e6f, {9987.0f, 100130.0f}, 99.7f,  2.497f, {997.0f, 100210.0f},
                    0x0040,    0x0FC0,                4.962f, {4.50f, 4.38f, 4.44f}};
    model.ohm[1] = {0.9968e6f, {10012.0f, 99910.0f}, 100.4f, 2.503f, {1003.0f, 99870.0f},
                    0x0042,    0x0FBE,                4.955f, {4.47f, 4.41f, 4.52f}};
    model.ohmOptionConfig = {0x0120, 0x0340, 0x0800, 0x0A00, 0x0001};
    return model;
}

double Vk7ScopeModel::offsetShift(uint16_t code) {
    return (static_cast<double>(code) - kVk7OffsetCentre) * kVk7OffsetStep;
}

uint16_t Vk7ScopeModel::calibratedOffsetCode(int channel, int range) const {
    // The sign is reversed to cancel the error: 0.01 gives -327.68 steps, rounded to -328, hence
    // code 1720.
    const double steps = -zeroError.at(channel).at(range) / kVk7OffsetStep;
    return static_cast<uint16_t>(kVk7OffsetCentre + std::lround(steps));
}

Vk7RawCodes Vk7ScopeModel::rawCodes(int resolutionBits) const {
    switch (resolutionBits) {
        // These ends are fixed and do not follow the model's 14-bit limits.
        case 8: return {0, 0x80, 255};
        case 12: return {static_cast<uint16_t>(lowestCode14 >> 2), 0x800, static_cast<uint16_t>(highestCode14 >> 2)};
        case 16: return {static_cast<uint16_t>(lowestCode14 << 2), 0x8000, static_cast<uint16_t>(highestCode14 << 2)};
        default: return {lowestCode14, 0x2000, highestCode14};
    }
}

}  // namespace Marlix::Emulator
