#include "models/vk7/ohmoptionvk7.h"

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

}  // namespace Marlix
