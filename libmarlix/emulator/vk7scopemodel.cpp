/*
 * Makes up one fixed VK7 with its analogue errors and converts between offset codes and the shift
 * they cause; calibratedOffsetCode is offsetShift turned round, so its code cancels the zero error
 * to within half a step.
 */
#include "emulator/vk7scopemodel.h"

#include <cmath>

namespace Marlix::Emulator {

Vk7ScopeModel Vk7ScopeModel::standard() {
    Vk7ScopeModel model;
    for (int channel = 0; channel < 2; ++channel)
        for (int range = 0; range < kVk7VoltsRanges; ++range)
            model.zeroError[channel][range] = 0.012 * std::sin(2.3 * channel + 1.1 * range + 0.7);
    model.ohm[0] = {1.0021e6f, {9987.0f, 100130.0f},    2.497f, 0x0040, 0x0FC0,
                    4.962f,    {0.412f, 0.398f, 0.405f}};
    model.ohm[1] = {0.9968e6f, {10012.0f, 99910.0f},    2.503f, 0x0042, 0x0FBE,
                    4.955f,    {0.409f, 0.401f, 0.396f}};
    model.ohmOptionConfig = {0x0120, 0x0340, 0x0800, 0x0A00, 0x0001};
    return model;
}

double Vk7ScopeModel::offsetShift(uint16_t code) {
    return (static_cast<double>(code) - kVk7OffsetCentre) * kVk7OffsetStep;
}

uint16_t Vk7ScopeModel::calibratedOffsetCode(int channel, int range) const {
    const double steps = -zeroError.at(channel).at(range) / kVk7OffsetStep;
    return static_cast<uint16_t>(kVk7OffsetCentre + std::lround(steps));
}

}  // namespace Marlix::Emulator
