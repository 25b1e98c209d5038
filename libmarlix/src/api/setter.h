#pragma once
// How setters, Verify and Ex functions report what became of a request: they return the value
// taken and derive the status from how it differs from what was asked.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>

#include "api/status.h"

namespace Marlix::Api {

enum class DifferenceRule {
    // VALUE_CLIPPED outside [minimum, maximum], VALUE_MODIFIED inside.
    ClippedOutsideModifiedInside,
    // VALUE_CLIPPED for any difference.
    AlwaysClipped,
    // INVALID_VALUE for any difference.
    AlwaysInvalid,
};

// Where only positive values make sense: INVALID_VALUE for a request that is not above 0, NaN
// included; true when the request may be applied.
inline bool acceptPositive(double request) noexcept {
    if (request > 0)
        return true;
    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return false;
}

// For setters whose limits and quantisers a NaN would slip through: INVALID_VALUE for NaN.
inline bool acceptNumber(double request) noexcept {
    if (!std::isnan(request))
        return true;
    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return false;
}

// The status of a request that became taken; an unchanged request leaves the status alone.
// Returns taken.
template <class T>
T reportTaken(T request, T taken, T minimum, T maximum,
              DifferenceRule rule = DifferenceRule::ClippedOutsideModifiedInside) noexcept {
    if (taken == request)
        return taken;
    switch (rule) {
        case DifferenceRule::AlwaysClipped:
            setLastStatus(MARLIX_STATUS_VALUE_CLIPPED);
            break;
        case DifferenceRule::AlwaysInvalid:
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            break;
        case DifferenceRule::ClippedOutsideModifiedInside:
            setLastStatus(request < minimum || request > maximum ? MARLIX_STATUS_VALUE_CLIPPED
                                                                  : MARLIX_STATUS_VALUE_MODIFIED);
            break;
    }
    return taken;
}

// A mask that must name one value of an enumeration: its index when exactly one bit is set and that
// bit is among the allowed ones, otherwise INVALID_VALUE and nothing.
inline std::optional<uint32_t> enumIndexFromMask(uint64_t mask, uint64_t allowed) noexcept {
    if (!std::has_single_bit(mask) || (mask & allowed) == 0) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::countr_zero(mask));
}

}  // namespace Marlix::Api
