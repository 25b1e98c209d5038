#include "models/vk7/ohmoptionvk7.h"

#include <algorithm>
#include <cmath>

#include "models/vk7/calibrationchunksvk7.h"

namespace Marlix {

bool configureOhmOptionVK7(AbstractUSBIOFX2& io, const std::array<std::uint16_t, 5>& config) {
    constexpr std::uint8_t kCommand = 0xF3;
    std::array<std::uint8_t, 11> command{kCommand};
    for (std::size_t i = 0; i < config.size(); ++i) {
        command[1 + 2 * i] = static_cast<std::uint8_t>(config[i] >> 8);
        command[2 + 2 * i] = static_cast<std::uint8_t>(config[i]);
    }
    std::array<std::uint8_t, 2> reply{0xFF, 0xFF};
    return io.writeRead(command.data(), command.size(), reply.data(), reply.size()) && reply[1] == 0;
}

OhmSourceSettingVK7 ohmSourceSettingVK7(const std::array<std::uint8_t, 32>& ohmCalibration, double volts) {
    using CalibrationChunksVK7::readLittleEndian;
    const auto lowest = readLittleEndian<std::uint16_t>(ohmCalibration.data() + 12);
    const auto highest = readLittleEndian<std::uint16_t>(ohmCalibration.data() + 14);
    const double fullScale = readLittleEndian<float>(ohmCalibration.data() + 16);
    // A reversed or empty span, or a full scale that is no voltage, would divide into nonsense.
    if (highest <= lowest || !(fullScale > 0.0) || !std::isfinite(fullScale))
        return {lowest, 0.0};
    const double span = highest - lowest;
    const double step = fullScale / span;
    double steps = std::round(volts / step);
    if (!(steps > 0.0))
        steps = 0.0;  // negative or not a number
    steps = std::min(steps, span);
    return {static_cast<std::uint16_t>(lowest + steps), steps * step};
}

}  // namespace Marlix
