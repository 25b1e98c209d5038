/*
 * Recognizes the converter's mode by comparing three registers with a table, computed afresh on
 * each call, so the order of the register writes does not matter.
 */
#include "emulator/vk8/vk8converter.h"

namespace Marlix::Emulator {
namespace {

struct ModeRegisters {
    uint16_t channelMode;  // 0x31
    uint16_t resolution;   // 0x53
    uint16_t clockPhase;   // 0x26
    Vk8ConverterMode mode;
};

constexpr std::array<ModeRegisters, 6> kModes{{
    {1, 0, 0x0F00, {0, 8, 1, 0}},
    {2, 0, 0x0F00, {1, 8, 2, 0}},
    {4, 0, 0x0F00, {2, 8, 4, 0}},
    {1, 3, 0x00FF, {3, 12, 1, 1}},
    {2, 3, 0x00FF, {4, 12, 2, 1}},
    {8, 4, 0x0F0F, {5, 14, 4, 0}},
}};

}  // namespace

uint16_t Vk8Converter::registerAt(uint8_t reg) const {
    const auto found = registers_.find(reg);
    return found != registers_.end() ? found->second : 0;
}

// All three registers must match one row: 2, 3 and 0x00FF give mode 4, 12 bits for two channels.
// Before any write, 0x31 reads 0, which no row has.
std::optional<Vk8ConverterMode> Vk8Converter::mode() const {
    for (const ModeRegisters& m : kModes)
        if (registerAt(0x31) == m.channelMode && registerAt(0x53) == m.resolution && registerAt(0x26) == m.clockPhase)
            return m.mode;
    return std::nullopt;
}

std::array<uint16_t, 4> Vk8Converter::fineGains() const {
    return {registerAt(0x34), registerAt(0x35), registerAt(0x36), registerAt(0x37)};
}

}  // namespace Marlix::Emulator
