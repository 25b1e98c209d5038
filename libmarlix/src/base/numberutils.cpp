/*
 * Stateless arithmetic on sizes, bit masks, sorted lists and packed versions. Results depend on
 * the arguments alone, and the edge cases are settled before any shift, cast or library call that
 * would be undefined for them.
 */
#include "base/numberutils.h"

#include <algorithm>
#include <bit>
#include <numbers>

namespace Marlix::Common {

namespace {

constexpr std::uint32_t kLargestBuffer = 0x40000;

// Index 0 is the top field: for 0x0001000200030004, index 1 shifts by 32 and the mask leaves 2.
std::uint32_t field(std::uint64_t version, int index) {
    return static_cast<std::uint32_t>(version >> (48 - 16 * index)) & 0xFFFFu;
}

}  // namespace

std::uint32_t nextPowerOfTwo(std::uint32_t x) {
    // std::bit_ceil is undefined when its result does not fit the type.
    if (x > 0x80000000u) {
        return 0;
    }
    return std::bit_ceil(x);
}

std::uint32_t nextPowerOfTwoOrOne(std::uint32_t x) {
    return x == 0 ? 1 : nextPowerOfTwo(x);
}

std::uint32_t lowestSetBitBelow(std::uint64_t mask, std::uint32_t limit) {
    // An empty mask counts as 64. With limit 8, mask 0x50 gives 4 and mask 0x100 gives 8.
    const auto lowest = static_cast<std::uint32_t>(std::countr_zero(mask));
    return std::min(lowest, limit);
}

bool hasBit(std::uint64_t mask, std::uint64_t bit) {
    return bit < 64 && ((mask >> bit) & 1u) != 0;
}

std::size_t nearestEntryIndex(const std::vector<double>& ascending, double x) {
    const std::size_t last = ascending.size() - 1;
    if (!(x > ascending.front())) {  // NaN included
        return 0;
    }
    if (x >= ascending[last]) {
        return last;
    }
    // The two checks above keep upper between 1 and last, so upper - 1 is a valid index. For {1,
    // 2, 4} and x = 3, upper is 2, halfway is 3 and the result is 2.
    const auto upper = static_cast<std::size_t>(
        std::lower_bound(ascending.begin(), ascending.end(), x) - ascending.begin());
    const double halfway = (ascending[upper - 1] + ascending[upper]) / 2;
    return x >= halfway ? upper : upper - 1;
}

std::size_t countSetBits(const std::vector<bool>& bits) {
    return static_cast<std::size_t>(std::count(bits.begin(), bits.end(), true));
}

bool isVersionCompatible(std::uint64_t required, std::uint64_t actual) {
    return field(actual, 0) == field(required, 0) && field(actual, 1) == field(required, 1) &&
           field(actual, 2) >= field(required, 2);
}

std::uint32_t generatorBufferLength(std::uint32_t signalType, double symmetry) {
    switch (signalType) {
        case 0:
        case 1: {
            // Symmetry is mirrored about 0.5, so 0.75 gives the same length as 0.25.
            const double a = symmetry > 0.5 ? 1.0 - symmetry : symmetry;
            // Also catches a negative or NaN symmetry, which has no period length either.
            if (!(a > 0.0)) {
                return kLargestBuffer;
            }
            const double shapeFactor = signalType == 0 ? std::numbers::pi : 2.0;
            // At symmetry 0.5, type 1 gives 32768, already a power of two; type 0 gives about
            // 51471.9 and is rounded up to 65536.
            const double b = 0.5 / a * shapeFactor * 16384.0;
            // Checked before the cast, which is undefined for a double beyond 32 bits; the limit
            // is itself a power of two, so rounding cannot exceed it.
            if (b > kLargestBuffer) {
                return kLargestBuffer;
            }
            return nextPowerOfTwo(static_cast<std::uint32_t>(b));
        }
        case 3:
            return 2;
        case 4:
            return kLargestBuffer;
        default:
            return 1024;
    }
}

}  // namespace Marlix::Common
