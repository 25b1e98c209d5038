/*
 * Checks the channel numbers, mode masks and flag arrays that callers pass in, setting the last
 * status when one is refused.
 */
#include "api/scopecall.h"

namespace Marlix::Api {

OscilloscopeChannel* getOscilloscopeChannel(const Oscilloscope& scope, uint32_t ch) noexcept {
    // The upper bits are dropped before the range check: 0x10001 names channel 1.
    const auto index = static_cast<uint16_t>(ch & 0xFFFF);
    if (index >= scope.getChannelCount()) {
        setLastStatus(MARLIX_STATUS_INVALID_CHANNEL);
        return nullptr;
    }
    return scope.getChannel(index);
}

std::optional<uint32_t> listedMeasureMode(const Oscilloscope& scope, uint64_t mask) noexcept {
    // Mask 2 gives mode 1, which must also be listed. Mask 4 lies past the bound and leaves mode
    // empty, with the status already set.
    const auto mode = maskIndex(mask, kMeasureModeBound);
    if (mode && !valid(scope.isMeasureModeListed(*mode)))
        return std::nullopt;
    return mode;
}

std::optional<std::vector<bool>> channelFlags(uint32_t channelCount, const uint8_t* array, uint32_t count) {
    if (!valid(array != nullptr || count == 0))
        return std::nullopt;
    return boolArrayToBitVector(channelCount, array, count);
}

}  // namespace Marlix::Api
