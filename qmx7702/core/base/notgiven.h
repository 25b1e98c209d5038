#pragma once
// A number that was not given (a temperature left empty, a missing measurement date) is stored
// as this NaN pattern, the one files from installations on Windows carry; quiet_NaN() would
// write 7FF8000000000000 instead.
#include <bit>
#include <cstdint>

inline constexpr std::uint64_t kNotGivenBits = 0xFFF8000000000000ULL;

inline constexpr double NotGiven() {
    return std::bit_cast<double>(kNotGivenBits);
}
