#pragma once
#include <algorithm>

namespace Marlix {

// The verification classes' clamp: below the lower bound gives the lower bound, anything else at most
// the upper one. When the bounds cross, the lower one wins for small values, the upper for the rest.
template <class T>
T clampLowerFirst(T value, T lower, T upper) {
    return value < lower ? lower : std::min(value, upper);
}

}  // namespace Marlix
