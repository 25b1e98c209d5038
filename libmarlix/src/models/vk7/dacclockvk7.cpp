/*
 * Builds the register block for the DAC clock by scaling the frequency's relative distance from
 * 240 MHz to an integer and setting it between two fixed byte groups.
 */
#include "models/vk7/dacclockvk7.h"

#include <cmath>

namespace Marlix {

std::array<std::uint8_t, 23> dacClockBlockVK7(double hertz) {
    constexpr double kReference = 2.4e8;
    constexpr double kScale = 3221225469.0;
    const auto v = static_cast<std::uint64_t>(std::llround(std::fabs(kReference - hertz) / kReference * kScale));
    std::array<std::uint8_t, 23> block{0x98, 0xFD, 0xFF, 0xFF, 0xBF, 0x00, 0x00, 0x00};
    // Fills bytes 8 to 14, highest first: 60 MHz gives 0x8FFFFFFE.
    for (int byte = 6; byte >= 0; --byte)
        block[static_cast<std::size_t>(8 + 6 - byte)] = static_cast<std::uint8_t>(v >> (8 * byte));
    constexpr std::array<std::uint8_t, 8> kTail{0x80, 0xF3, 0xFF, 0x3F, 0x06, 0x00, 0x00, 0x00};
    for (std::size_t i = 0; i < kTail.size(); ++i)
        block[15 + i] = kTail[i];
    return block;
}

}  // namespace Marlix
