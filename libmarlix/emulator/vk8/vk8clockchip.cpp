/*
 * Derives the converter clock from the last values written to the chip's registers, looking up the
 * divider code's position in one table and the frequency at the same position in the other.
 */
#include "emulator/vk8/vk8clockchip.h"

#include <array>

namespace Marlix::Emulator {
namespace {

// The feedback divider register per type, and the clock that type gives.
constexpr std::array<uint8_t, 4> kDividerCodes{0x08, 0x0C, 0x16, 0x1F};
constexpr std::array<double, 4> kClocks{1e9, 5e8, 2e8, 2e8};

}  // namespace

uint8_t Vk8ClockChip::registerAt(uint16_t reg) const {
    const auto found = registers_.find(reg);
    return found != registers_.end() ? found->second : 0;
}

std::optional<uint32_t> Vk8ClockChip::type() const {
    for (uint32_t t = 0; t < kDividerCodes.size(); ++t)
        if (registerAt(24) == kDividerCodes[t])
            return t;
    return std::nullopt;
}

std::optional<double> Vk8ClockChip::converterClock(bool externalReferencePresent) const {
    const auto t = type();
    // Register 29 reads 0 until written, which counts as external, so a valid divider alone gives
    // no clock without a reference.
    if (!t || (usesExternalReference() && !externalReferencePresent))
        return std::nullopt;
    return kClocks[*t];
}

}  // namespace Marlix::Emulator
