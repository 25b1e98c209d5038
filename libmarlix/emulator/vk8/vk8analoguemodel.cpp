/*
 * Turns a channel's modelled front-end, bandwidth and core errors into one gain factor, and its
 * front-end offset into a share of full scale.
 */
#include "emulator/vk8/vk8analoguemodel.h"

namespace Marlix::Emulator {

double Vk8AnalogueModel::gain(std::size_t channel, std::size_t range, std::size_t bandwidth, std::size_t mode) const {
    const double front = 1 + frontGainError.at(channel) + 0.001 * static_cast<double>(range);
    const double limit = 1 - bandwidthLoss * static_cast<double>(kVk8Bandwidths - 1 - bandwidth);
    return front * limit * (1 + coreGainError.at(mode));
}

double Vk8AnalogueModel::offset(std::size_t channel, std::size_t range) const {
    // Channel 0 at range 2 gives 0.004 / 4 = 0.001.
    return frontOffset.at(channel) / static_cast<double>(1U << range);
}

}  // namespace Marlix::Emulator
