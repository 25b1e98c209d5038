/*
 * Looks up the size and limits of raw sample types in one table and runs clamping, shifting,
 * resampling and strided copying over untyped buffers. A run-time type number becomes a C++ type
 * through withIntegerSample or a plain branch, and the templated loops then read and write through
 * loadSample and storeSample. clampData and clampDataInt call each other, but each hands over only
 * the types the other handles itself, so a call crosses at most once. No state survives a call,
 * and the bool results tell whether the arguments were accepted.
 */
#include "base/rawsamples.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace Marlix::Common {

namespace {

// Limits are kept both as integers and as doubles because a double cannot hold the 64-bit ones
// exactly: for type 9 maxInt is 2^64 - 1, while max rounds up to 2^64.
struct RawTypeInfo {
    std::uint32_t size;
    std::int64_t minInt;
    // Unsigned, since the mid-scale code of type 9 is 2^63, one more than int64 can hold.
    std::uint64_t zeroInt;
    std::uint64_t maxInt;
    double min;
    double zero;  // known only for the 8- and 16-bit mid-scale types
    double max;
};

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();

// Index 0 stands for every unknown type: all zero.
constexpr RawTypeInfo kRawTypes[] = {
    {0, 0, 0, 0, 0.0, 0.0, 0.0},
    {2, 0, 0, 65535, 0.0, 0.0, 65535.0},
    {1, -128, 0, 127, -128.0, 0.0, 127.0},
    {2, -32768, 0, 32767, -32768.0, 0.0, 32767.0},
    {4, INT32_MIN, 0, INT32_MAX, INT32_MIN, 0.0, INT32_MAX},
    {8, kInt64Min, 0, kInt64Max, static_cast<double>(kInt64Min), 0.0, static_cast<double>(kInt64Max)},
    {1, 0, 128, 255, 0.0, 128.0, 255.0},
    {2, 0, 32768, 65535, 0.0, 32768.0, 65535.0},
    {4, 0, 0x80000000u, UINT32_MAX, 0.0, 0.0, UINT32_MAX},
    {8, 0, 0x8000000000000000u, kUint64Max, 0.0, 0.0, static_cast<double>(kUint64Max)},
    {4, 0, 0, 0, -FLT_MAX, 0.0, FLT_MAX},
    {8, 0, 0, 0, -DBL_MAX, 0.0, DBL_MAX},
};

// A number past the table's end lands on row 0, so a size of 0 is the mark of an unknown type that
// resampleData tests for.
const RawTypeInfo& rawType(std::uint32_t type) {
    return type < std::size(kRawTypes) ? kRawTypes[type] : kRawTypes[0];
}

// The index counts samples, not bytes: index 3 of a 16-bit type reads bytes 6 and 7.
template <typename T>
T loadSample(const void* base, std::uint64_t index) {
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(base) + index * sizeof(T), sizeof(T));
    return value;
}

// T is deduced from the value, so the argument's type decides how many bytes are written; callers
// must pass exactly the sample type.
template <typename T>
void storeSample(void* base, std::uint64_t index, T value) {
    std::memcpy(static_cast<std::uint8_t*>(base) + index * sizeof(T), &value, sizeof(T));
}

// Calls fn with a value of the sample type of the integer raw types 2..9; false for others.
template <typename Fn>
bool withIntegerSample(std::uint32_t type, Fn&& fn) {
    // The value passed to fn carries only its type, which the generic lambdas recover with
    // decltype. Type 1 falls to the default although it has a table row, so clamping and shifting
    // refuse it.
    switch (type) {
        case 2:
            fn(std::int8_t{});
            return true;
        case 3:
            fn(std::int16_t{});
            return true;
        case 4:
            fn(std::int32_t{});
            return true;
        case 5:
            fn(std::int64_t{});
            return true;
        case 6:
            fn(std::uint8_t{});
            return true;
        case 7:
            fn(std::uint16_t{});
            return true;
        case 8:
            fn(std::uint32_t{});
            return true;
        case 9:
            fn(std::uint64_t{});
            return true;
        default:
            return false;
    }
}

// The maximum is tested first, which also settles crossed bounds: with minimum 10 and maximum 5, a
// 7 becomes 5 and a 3 becomes 10. A NaN sample fails both comparisons and stays as it is.
template <typename T>
void clampSamples(void* samples, std::uint64_t count, T minimum, T maximum) {
    // Every sample stored, changed or not, so that the loop runs in vector lanes.
    for (std::uint64_t i = 0; i < count; ++i) {
        const T value = loadSample<T>(samples, i);
        storeSample(samples, i, value > maximum ? maximum : value < minimum ? minimum : value);
    }
}

// Saturates rather than wraps: a bound beyond the sample range must not turn into a small one.
template <typename T>
T boundForSample(std::int64_t bound) {
    using Limits = std::numeric_limits<T>;
    // The limits of every signed type fit int64, so the clamp can run there: a bound of 300
    // becomes 127 for int8.
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(std::clamp<std::int64_t>(bound, Limits::min(), Limits::max()));
    } else {
        // Must come before the cast below, which would turn -1 into 2^64 - 1 and so into the
        // largest sample instead of 0.
        if (bound < 0) {
            return 0;
        }
        // Compared as uint64 because the limit of the 64-bit type does not fit int64; for uint16 a
        // bound of 70000 becomes 65535.
        return static_cast<T>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bound), Limits::max()));
    }
}

// The caller must keep NaN out: it passes both range tests and would reach a cast that is
// undefined for it.
std::int64_t roundToInt64(double value) {
    const double rounded = std::round(value);
    // The literal is 2^63, which a double holds exactly, unlike kInt64Max. Casting this value or a
    // larger one to int64 would be undefined.
    if (rounded >= 9223372036854775808.0) {
        return kInt64Max;
    }
    if (rounded <= -9223372036854775808.0) {
        return kInt64Min;
    }
    return static_cast<std::int64_t>(rounded);
}

template <typename T>
void shiftSamples(void* samples, std::uint64_t count, std::uint32_t bits, bool left) {
    using Unsigned = std::make_unsigned_t<T>;
    using Wide = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    // C++ leaves shifts by the full width or more undefined, hence the modulo. For an 8-bit sample
    // a count of 9 still clears it, while 33 acts as 1.
    const std::uint32_t shift = bits % (sizeof(Wide) * 8);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Going through Unsigned first prevents sign extension: int8 -2 becomes 254 and shifts
        // right by one to 127, where a direct widening would bring ones in from the top.
        Wide value = static_cast<Unsigned>(loadSample<T>(samples, i));
        value = left ? value << shift : value >> shift;
        // Narrowing drops the bits pushed out at the top, so 0xC1 shifted left by one is stored as
        // 0x82. The cast to T also makes storeSample write the sample's width, not that of Wide.
        storeSample(samples, i, static_cast<T>(static_cast<Unsigned>(value)));
    }
}

// With count 0 a null buffer is accepted, and the result then tells only whether the type can be
// shifted.
bool shiftData(void* samples, std::uint32_t type, std::uint64_t count, std::uint32_t bits, bool left) {
    if (count > 0 && samples == nullptr) {
        return false;
    }
    return withIntegerSample(
        type, [&](auto sample) { shiftSamples<decltype(sample)>(samples, count, bits, left); });
}

// The difference is taken as a signed int so that falling slopes do not wrap: from 100 to 97 at
// 0.5 the step is -1.5, rounded to -2, giving 98. A fraction within 0..1 keeps the result between
// a and b.
std::uint16_t interpolate(std::uint16_t a, std::uint16_t b, double fraction) {
    const double step = std::round(static_cast<double>(static_cast<int>(b) - static_cast<int>(a)) * fraction);
    return static_cast<std::uint16_t>(a + static_cast<int>(step));
}

float interpolate(float a, float b, double fraction) {
    return a + (b - a) * static_cast<float>(fraction);
}

// Output i is taken at source position i * n / m. Going from 8 to 4 samples picks 0, 2, 4 and 6
// without averaging; going from 4 to 8, the last output sits at 3.5 and holds sample 3. Both
// counts must be at least 1, and when m exceeds n the writes run ahead of the reads, so the
// buffers must not overlap.
template <typename T>
void resampleLinear(const void* source, std::uint64_t n, void* destination, std::uint64_t m) {
    const double ratio = static_cast<double>(n) / static_cast<double>(m);
    const std::uint64_t last = n - 1;
    for (std::uint64_t i = 0; i < m; ++i) {
        const double x = ratio * static_cast<double>(i);
        const std::uint64_t lo = std::min(static_cast<std::uint64_t>(std::floor(x)), last);
        const std::uint64_t hi = std::min(static_cast<std::uint64_t>(std::ceil(x)), last);
        const T low = loadSample<T>(source, lo);
        // Both indices agree at whole positions and at the held end, where the sample is taken
        // over without arithmetic.
        const T value =
            hi == lo ? low : interpolate(low, loadSample<T>(source, hi), x - static_cast<double>(lo));
        storeSample(destination, i, value);
    }
}

}  // namespace

std::uint32_t dataRawTypeSize(std::uint32_t type) {
    return rawType(type).size;
}

std::uint64_t dataRawValueMaxInt(std::uint32_t type) {
    return rawType(type).maxInt;
}

// For types 5 and 9 the double is rounded up to 2^63 and 2^64, one above the largest sample; use
// dataRawValueMaxInt for exact limits.
double dataRawValueMax(std::uint32_t type) {
    return rawType(type).max;
}

std::int64_t dataRawValueMinInt(std::uint32_t type) {
    return rawType(type).minInt;
}

double dataRawValueMin(std::uint32_t type) {
    return rawType(type).min;
}

// The mid-scale of types 8 and 9 is available only here, as dataRawValueZero gives 0 for them.
std::uint64_t dataRawValueZeroInt(std::uint32_t type) {
    return rawType(type).zeroInt;
}

double dataRawValueZero(std::uint32_t type) {
    return rawType(type).zero;
}

// For types 10 and 11 the bounds pass through double, so those beyond 2^53 may be rounded.
bool clampDataInt(void* samples, std::uint32_t type, std::uint64_t count, std::int64_t minimum,
                  std::int64_t maximum) {
    if (type == 10 || type == 11) {
        return clampData(samples, type, count, static_cast<double>(minimum), static_cast<double>(maximum));
    }
    if (count > 0 && samples == nullptr) {
        return false;
    }
    return withIntegerSample(type, [&](auto sample) {
        using T = decltype(sample);
        clampSamples<T>(samples, count, boundForSample<T>(minimum), boundForSample<T>(maximum));
    });
}

// On false both bounds are left untouched. For type 3, -40000 and 100 become -32768 and 100.
bool clampBoundsInt(std::uint32_t type, std::int64_t& minimum, std::int64_t& maximum) {
    return withIntegerSample(type, [&](auto sample) {
        using T = decltype(sample);
        // A saturated bound lies between 0 or the given one and the type's end, so it converts back exactly.
        minimum = static_cast<std::int64_t>(boundForSample<T>(minimum));
        maximum = static_cast<std::int64_t>(boundForSample<T>(maximum));
    });
}

bool clampData(void* samples, std::uint32_t type, std::uint64_t count, double minimum, double maximum) {
    if (type < 2 || type > 11 || (count > 0 && samples == nullptr)) {
        return false;
    }
    if (type == 10) {
        clampSamples<float>(samples, count, static_cast<float>(minimum), static_cast<float>(maximum));
        return true;
    }
    if (type == 11) {
        clampSamples<double>(samples, count, minimum, maximum);
        return true;
    }
    // Only the integer types get here; for float and double a NaN bound compares false with every
    // sample and so leaves its side open.
    if (std::isnan(minimum) || std::isnan(maximum)) {
        return false;
    }
    return clampDataInt(samples, type, count, roundToInt64(minimum), roundToInt64(maximum));
}

bool shiftDataLeft(void* samples, std::uint32_t type, std::uint64_t count, std::uint32_t bits) {
    return shiftData(samples, type, count, bits, true);
}

bool shiftDataRight(void* samples, std::uint32_t type, std::uint64_t count, std::uint32_t bits) {
    return shiftData(samples, type, count, bits, false);
}

bool resampleData(std::uint32_t type, const void* source, std::uint64_t sourceCount, void* destination,
                  std::uint64_t destinationCount) {
    const std::uint32_t size = dataRawTypeSize(type);
    if (sourceCount == 0 || destinationCount == 0 || size == 0 || source == nullptr ||
        destination == nullptr) {
        return false;
    }
    // Equal lengths need no arithmetic, so this serves every known type, type 1 included, and
    // memmove allows the buffers to overlap.
    if (sourceCount == destinationCount) {
        std::memmove(destination, source, sourceCount * size);
        return true;
    }
    if (type == 7) {
        resampleLinear<std::uint16_t>(source, sourceCount, destination, destinationCount);
        return true;
    }
    if (type == 10) {
        resampleLinear<float>(source, sourceCount, destination, destinationCount);
        return true;
    }
    return false;
}

// Unlike clamping and shifting, an empty copy is refused. The source must reach element first +
// (count - 1) * stride: first 1, stride 3 and count 3 read elements 1, 4 and 7.
bool copyStrided(const void* source, std::uint64_t first, std::uint64_t stride, std::uint64_t count,
                 std::uint32_t elementSize, void* destination) {
    if (source == nullptr || destination == nullptr || stride == 0 || count == 0 || elementSize == 0) {
        return false;
    }
    const auto* from = static_cast<const std::uint8_t*>(source) + first * elementSize;
    auto* to = static_cast<std::uint8_t*>(destination);
    if (stride == 1) {
        std::memcpy(to, from, count * elementSize);
        return true;
    }
    // Only the source advances by the stride: with 2-byte elements and stride 3 it moves 6 bytes
    // per element, the destination 2.
    const std::uint64_t step = stride * elementSize;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::memcpy(to + i * elementSize, from + i * step, elementSize);
    }
    return true;
}

}  // namespace Marlix::Common
