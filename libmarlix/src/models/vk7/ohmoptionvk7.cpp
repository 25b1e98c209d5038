/*
 * Packs five words big-endian behind a command byte and exchanges them for a two-byte reply.
 */
#include "models/vk7/ohmoptionvk7.h"
#include "base/byteorder.h"

namespace Marlix {

bool configureOhmOptionVK7(AbstractUSBIOFX2& io, const std::array<std::uint16_t, 5>& config) {
    constexpr std::uint8_t kCommand = 0xF3;
    std::array<std::uint8_t, 11> command{kCommand};
    for (std::size_t i = 0; i < config.size(); ++i)
        writeBE16(std::span(command).subspan(1 + 2 * i), config[i]);
    // Preset to nonzero so that an unwritten status byte does not read as success.
    std::array<std::uint8_t, 2> reply{0xFF, 0xFF};
    return io.writeRead(command.data(), command.size(), reply.data(), reply.size()) && reply[1] == 0;
}

}  // namespace Marlix
