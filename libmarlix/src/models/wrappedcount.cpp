/*
 * Turns a quotient into a 16-bit count by rounding, then wrapping: 65535.5 gives 0.
 */
#include "models/wrappedcount.h"

#include <cmath>

namespace Marlix {

std::uint16_t roundedLow16(double quotient) {
    if (!std::isfinite(quotient) || quotient < 0.0) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::fmod(std::round(quotient), 65536.0));
}

}  // namespace Marlix
