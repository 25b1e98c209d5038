/*
 * Encodes the RN4's analog settings as bytes: a range and coupling as one expander code, and a
 * pair of 16-bit trim words as a peripheral write. It does no input or output itself.
 */
#include "models/rn4/frontendrn4.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Marlix {
namespace {

// Bit 0 is clear in all twelve codes, which leaves it free to mark DC coupling.
constexpr std::array<std::uint8_t, 12> kRangeCodes{0x36, 0x76, 0xB6, 0xC6, 0xD6, 0xE6,
                                                   0xCA, 0xDA, 0xEA, 0xCC, 0xDC, 0xEC};
constexpr std::uint32_t kCouplingDc = 0;
constexpr std::uint8_t kPeripheralCommand = 0x24;
constexpr std::uint8_t kTarget = 4;
constexpr std::uint8_t kGroupDataLength = 2;

// The lowest bit goes out first and ends up highest: 5 becomes 0xA0.
std::uint8_t reversed(std::uint8_t byte) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        out = static_cast<std::uint8_t>(out << 1 | ((byte >> bit) & 1));
    return out;
}

// The coarse step of a trim value: its high byte less one, within what the trim takes.
int coarse(std::uint16_t value) {
    // The upper bound of 253 leaves room for the + 2 of the paired group within a byte. 0x8000
    // gives 127 and so the pair 129 and 127; words below 0x200 give 0.
    return std::clamp(value / 256 - 1, 0, 253);
}

}  // namespace

std::uint8_t rangeCodeRN4(std::uint32_t rangeIndex, std::uint32_t coupling) {
    if (rangeIndex >= kRangeCodes.size())
        throw std::out_of_range("Range index outside the RN4's ranges");
    const std::uint8_t code = kRangeCodes[rangeIndex];
    return coupling == kCouplingDc ? static_cast<std::uint8_t>(code | 1) : code;
}

std::array<std::uint8_t, kFrontEndPacketSizeRN4> frontEndPacketRN4(std::uint16_t offset, std::uint16_t gain) {
    const int oh = coarse(offset);
    const int gh = coarse(gain);
    const std::array<std::pair<int, int>, 6> groups{
        {{1, oh + 2}, {5, oh}, {3, ~offset & 0xFF}, {0, gh + 2}, {4, gh}, {2, gain & 0xFF}}};
    // One command byte and six groups of four fill the 25 bytes exactly. Offset 0x8040 makes the
    // first group 04 02 80 81.
    std::array<std::uint8_t, kFrontEndPacketSizeRN4> packet{kPeripheralCommand};
    std::size_t at = 1;
    for (const auto& [address, value] : groups) {
        packet[at++] = kTarget;
        packet[at++] = kGroupDataLength;
        packet[at++] = reversed(static_cast<std::uint8_t>(address));
        packet[at++] = reversed(static_cast<std::uint8_t>(value));
    }
    return packet;
}

}  // namespace Marlix
