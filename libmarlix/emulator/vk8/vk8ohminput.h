#pragma once
// What a VK8 channel samples while its resistance network or its connection-test drive holds its
// input: with a drive armed for the measurement, the drive's steps counted from the start; else,
// with the resistance bits in its front end, the network's volts at the offset source's code, safe
// ground on or off as those bits switch it. The resistor on the input loads either; none is an
// open input.
#include <cstdint>
#include <optional>

#include "emulator/blockacquisition.h"
#include "emulator/vk8/vk8ohmnetwork.h"
#include "emulator/vk8/vk8setupreading.h"

namespace Marlix::Emulator {

// Nothing when neither holds the input: the channel samples its circuit.
std::optional<ChannelInput> vk8OhmChannelInput(const Vk8OhmNetwork& network, const Vk8ChannelReading& channel,
                                               uint16_t offsetCode, std::optional<uint8_t> drive,
                                               std::optional<double> resistorOhms);

}  // namespace Marlix::Emulator
