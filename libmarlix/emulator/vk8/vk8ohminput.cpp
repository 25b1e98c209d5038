/*
 * Chooses what holds the channel's input: an armed drive first, then the resistance network,
 * otherwise nothing.
 */
#include "emulator/vk8/vk8ohminput.h"

#include "emulator/channelinputs.h"

namespace Marlix::Emulator {

std::optional<ChannelInput> vk8OhmChannelInput(const Vk8OhmNetwork& network, const Vk8ChannelReading& channel,
                                               uint16_t offsetCode, std::optional<uint8_t> drive,
                                               std::optional<double> resistorOhms) {
    if (drive.value_or(0) != 0) {
        ChannelInput input;
        // The network is captured by value, so the function does not depend on the caller's
        // reference later. Samples before the start read 0 V and never reach the unsigned cast.
        input.volts = [network, bits = *drive, resistorOhms](int64_t sample) {
            return sample < 0 ? 0.0
                              : vk8ConnectionDriveVolts(network, bits, resistorOhms, static_cast<uint64_t>(sample));
        };
        // Empty, since the drive's volts change with the sample.
        input.steady = [] { return std::optional<double>(); };
        return input;
    }
    if (channel.coupling != Vk8Coupling::Resistance || !channel.ohmSubRange)
        return std::nullopt;
    return constantInput(
        vk8OhmInputVolts(network, offsetCode, *channel.ohmSubRange, resistorOhms, channel.ohmSafeGround));
}

}  // namespace Marlix::Emulator
