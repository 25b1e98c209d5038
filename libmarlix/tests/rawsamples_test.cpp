/*
 * Checks the routines that work on raw sample buffers whose element type is given by a number at
 * run time. One table fixes size, limits and zero code per type; the other tests clamp, shift,
 * resample and copy real buffers. Small templates take a vector, run the routine, expect success
 * and return the result, so that a case fits on one line. The type number and the C++ element type
 * are passed separately and must agree, as the compiler cannot check the pair.
 */
#include "base/rawsamples.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Marlix::Common;

namespace {

// The minimum is signed and the other two integer columns are unsigned, because neither kind alone
// holds both INT64_MIN and UINT64_MAX.
struct RawTypeRow {
    std::uint32_t type;
    std::uint32_t size;
    std::int64_t minInt;
    std::uint64_t zeroInt;
    std::uint64_t maxInt;
    double min;
    double zero;
    double max;
};

TEST(RawTypeTable, EveryTypeAndTheOnesOutside) {
    // Types 0 and 12 lie outside the known range and give zeros throughout. The 64-bit maxima look
    // one too high as doubles because a double has 53 bits of precision: INT64_MAX rounds up to
    // 2^63. The floating types 10 and 11 have no integer limits, so those columns are 0.
    const RawTypeRow rows[] = {
        {0, 0, 0, 0, 0, 0.0, 0.0, 0.0},
        {1, 2, 0, 0, 65535, 0.0, 0.0, 65535.0},
        {2, 1, -128, 0, 127, -128.0, 0.0, 127.0},
        {3, 2, -32768, 0, 32767, -32768.0, 0.0, 32767.0},
        {4, 4, INT32_MIN, 0, INT32_MAX, -2147483648.0, 0.0, 2147483647.0},
        {5, 8, INT64_MIN, 0, INT64_MAX, -9223372036854775808.0, 0.0, 9223372036854775808.0},
        {6, 1, 0, 128, 255, 0.0, 128.0, 255.0},
        {7, 2, 0, 32768, 65535, 0.0, 32768.0, 65535.0},
        // The double zero code is known only for the 8- and 16-bit mid-scale types.
        {8, 4, 0, 0x80000000u, UINT32_MAX, 0.0, 0.0, 4294967295.0},
        {9, 8, 0, 0x8000000000000000u, UINT64_MAX, 0.0, 0.0, 18446744073709551616.0},
        {10, 4, 0, 0, 0, -FLT_MAX, 0.0, FLT_MAX},
        {11, 8, 0, 0, 0, -DBL_MAX, 0.0, DBL_MAX},
        {12, 0, 0, 0, 0, 0.0, 0.0, 0.0},
    };
    for (const RawTypeRow& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(dataRawTypeSize(row.type), row.size);
        EXPECT_EQ(dataRawValueMinInt(row.type), row.minInt);
        EXPECT_EQ(dataRawValueZeroInt(row.type), row.zeroInt);
        EXPECT_EQ(dataRawValueMaxInt(row.type), row.maxInt);
        EXPECT_EQ(dataRawValueMin(row.type), row.min);
        EXPECT_EQ(dataRawValueZero(row.type), row.zero);
        EXPECT_EQ(dataRawValueMax(row.type), row.max);
    }
}

// Clamping works in place on the by-value copy, which is then returned. Callers must name T, since
// it cannot be deduced from a braced list.
template <typename T>
std::vector<T> clampedInt(std::uint32_t type, std::vector<T> samples, std::int64_t lo, std::int64_t hi) {
    EXPECT_TRUE(clampDataInt(samples.data(), type, samples.size(), lo, hi));
    return samples;
}

template <typename T>
std::vector<T> clamped(std::uint32_t type, std::vector<T> samples, double lo, double hi) {
    EXPECT_TRUE(clampData(samples.data(), type, samples.size(), lo, hi));
    return samples;
}

using I8 = std::vector<std::int8_t>;
using U8 = std::vector<std::uint8_t>;
using I16 = std::vector<std::int16_t>;
using U16 = std::vector<std::uint16_t>;
using U32 = std::vector<std::uint32_t>;
using I64 = std::vector<std::int64_t>;
using U64 = std::vector<std::uint64_t>;
using F32 = std::vector<float>;
using F64 = std::vector<double>;

TEST(ClampData, IntegerBoundsPerType) {
    EXPECT_EQ(clampedInt<std::int8_t>(2, {-128, -5, 0, 5, 127}, -4, 4), (I8{-4, -4, 0, 4, 4}));
    EXPECT_EQ(clampedInt<std::int16_t>(3, {-32768, 100, 32767}, -1000, 1000), (I16{-1000, 100, 1000}));
    EXPECT_EQ(clampedInt<std::uint16_t>(7, {0, 32768, 65535}, 1, 0xFFF0), (U16{1, 32768, 0xFFF0}));
    EXPECT_EQ(clampedInt<std::int64_t>(5, {INT64_MIN, 0, INT64_MAX}, -1, 1), (I64{-1, 0, 1}));
    // The integer bounds are signed 64-bit values, so INT64_MAX is the highest upper bound this
    // form can express for the unsigned 64-bit type.
    EXPECT_EQ(clampedInt<std::uint64_t>(9, {0, UINT64_MAX}, 5, INT64_MAX), (U64{5, INT64_MAX}));
    // Floating types take the integer bounds as doubles.
    EXPECT_EQ(clampedInt<float>(10, {-3.5f, 0.25f, 3.5f}, -1, 1), (F32{-1.0f, 0.25f, 1.0f}));
    EXPECT_EQ(clampedInt<double>(11, {-3.5, 3.5}, -2, 2), (F64{-2.0, 2.0}));
}

TEST(ClampData, BoundsBeyondTheSampleRangeSaturate) {
    // Cut to 8 bits, -1 and 300 would become 255 and 44 and wreck every sample.
    EXPECT_EQ(clampedInt<std::uint8_t>(6, {0, 44, 128, 255}, -1, 300), (U8{0, 44, 128, 255}));
    EXPECT_EQ(clampedInt<std::int8_t>(2, {-128, 127}, -1000, 1000), (I8{-128, 127}));
    EXPECT_EQ(clampedInt<std::uint32_t>(8, {0, UINT32_MAX}, INT64_MIN, INT64_MAX), (U32{0, UINT32_MAX}));
}

TEST(ClampData, DoubleBounds) {
    // Integer types: the bounds are rounded half away from zero.
    EXPECT_EQ(clamped<std::int16_t>(3, {-10, -2, 2, 10}, -2.5, 2.5), (I16{-3, -2, 2, 3}));
    EXPECT_EQ(clamped<std::uint8_t>(6, {0, 100, 255}, 10.4, 200.5), (U8{10, 100, 201}));
    // Bounds above 32 bits reach the wide types unchanged.
    EXPECT_EQ(clamped<std::uint32_t>(8, {4000000000u, 1}, 2.0, 3e9), (U32{3000000000u, 2}));
    EXPECT_EQ(clamped<std::int64_t>(5, {INT64_MAX, INT64_MIN}, -1e12, 1e12),
              (I64{1000000000000, -1000000000000}));
    EXPECT_EQ(clamped<float>(10, {-1e30f, 0.5f, 1e30f}, -1.5, 1.5), (F32{-1.5f, 0.5f, 1.5f}));
    // Floating samples take the bounds unrounded; rounded like those of the integer types, 1e-3
    // would become 0.
    EXPECT_EQ(clamped<double>(11, {-1e300, 1e300}, -1e-3, 1e-3), (F64{-1e-3, 1e-3}));
}

TEST(ClampData, RefusedTypesAndEmptyArguments) {
    U16 samples{0, 65535};
    // Type 1 is refused although it has a size of 2 and limits in the table above, so a known size
    // does not mean that clamping is supported.
    for (const std::uint32_t type : {0u, 1u, 12u}) {
        EXPECT_FALSE(clampData(samples.data(), type, samples.size(), 1.0, 2.0)) << type;
        EXPECT_FALSE(clampDataInt(samples.data(), type, samples.size(), 1, 2)) << type;
    }
    // A count of 0 succeeds with nothing to do, whereas a null buffer with samples to clamp, or a
    // NaN bound, is refused.
    EXPECT_TRUE(clampDataInt(samples.data(), 7, 0, 1, 2));
    EXPECT_TRUE(clampData(samples.data(), 7, 0, 1.0, 2.0));
    EXPECT_FALSE(clampDataInt(nullptr, 7, 2, 1, 2));
    EXPECT_FALSE(clampData(samples.data(), 7, samples.size(), std::nan(""), 2.0));
    // Both samples lie outside the bounds 1 to 2, so a refused call that still wrote something
    // would show here.
    EXPECT_EQ(samples, (U16{0, 65535}));
}

template <typename T>
std::vector<T> shifted(std::uint32_t type, std::vector<T> samples, std::uint32_t bits, bool left) {
    const bool done = left ? shiftDataLeft(samples.data(), type, samples.size(), bits)
                           : shiftDataRight(samples.data(), type, samples.size(), bits);
    EXPECT_TRUE(done);
    return samples;
}

TEST(ShiftData, UnsignedShiftsWithTheirModulo) {
    // Signed samples are shifted as plain bit patterns, without copying the sign: -128 is 0x80 and
    // becomes 0x40, which is 64. An arithmetic shift would give -64.
    EXPECT_EQ(shifted<std::int8_t>(2, {-128, 64}, 1, false), (I8{64, 32}));
    EXPECT_EQ(shifted<std::int16_t>(3, {-1}, 4, false), (I16{0x0FFF}));
    EXPECT_EQ(shifted<std::int64_t>(5, {-1}, 60, false), (I64{15}));
    EXPECT_EQ(shifted<std::uint16_t>(7, {0x00FF, 0xF00F}, 4, true), (U16{0x0FF0, 0x00F0}));
    EXPECT_EQ(shifted<std::uint8_t>(6, {0x81}, 1, true), (U8{0x02}));
    // 8- and 16-bit samples shift modulo 32, so 9 bits push a byte out entirely.
    EXPECT_EQ(shifted<std::uint8_t>(6, {0xFF}, 9, false), (U8{0}));
    // 33 modulo 32 is 1, so the sample is doubled. The 32-bit type also wraps at 32, which turns
    // the next case into no shift at all, and the 64-bit type wraps at 64, so 65 shifts by 1.
    EXPECT_EQ(shifted<std::int16_t>(3, {0x0101}, 33, true), (I16{0x0202}));
    EXPECT_EQ(shifted<std::uint32_t>(8, {0x80000001u}, 32, true), (U32{0x80000001u}));
    EXPECT_EQ(shifted<std::uint64_t>(9, {0x8000000000000001u}, 65, false), (U64{0x4000000000000000u}));
}

TEST(ShiftData, RefusedTypesLeaveTheBuffer) {
    U16 samples{0x1234};
    // Besides the types that clamping refuses, the floating types 10 and 11 are refused here.
    for (const std::uint32_t type : {0u, 1u, 10u, 11u, 12u}) {
        EXPECT_FALSE(shiftDataLeft(samples.data(), type, samples.size(), 1)) << type;
        EXPECT_FALSE(shiftDataRight(samples.data(), type, samples.size(), 1)) << type;
    }
    EXPECT_EQ(samples, (U16{0x1234}));
}

// Exact-size heap copies so that the sanitizer sees any read past the last source sample.
template <typename T>
std::vector<T> resampled(std::uint32_t type, const std::vector<T>& source, std::uint64_t m) {
    auto exact = std::make_unique<T[]>(source.size());
    std::copy(source.begin(), source.end(), exact.get());
    std::vector<T> destination(m);
    EXPECT_TRUE(resampleData(type, exact.get(), source.size(), destination.data(), m));
    return destination;
}

TEST(ResampleData, Interpolation) {
    EXPECT_EQ(resampled<std::uint16_t>(7, {1234}, 4), (U16{1234, 1234, 1234, 1234}));
    EXPECT_EQ(resampled<float>(10, {2.5f}, 4), (F32{2.5f, 2.5f, 2.5f, 2.5f}));
    // The last index falls past the last source sample and reuses it.
    EXPECT_EQ(resampled<std::uint16_t>(7, {0, 100}, 3), (U16{0, 67, 100}));
    EXPECT_EQ(resampled<std::uint16_t>(7, {100, 0}, 3), (U16{100, 33, 0}));
    // Halves round away from zero in both directions.
    EXPECT_EQ(resampled<std::uint16_t>(7, {0, 1}, 4), (U16{0, 1, 1, 1}));
    EXPECT_EQ(resampled<std::uint16_t>(7, {1, 0}, 4), (U16{1, 0, 0, 0}));
    EXPECT_EQ(resampled<float>(10, {0.0f, 1.0f}, 4), (F32{0.0f, 0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(resampled<std::uint16_t>(7, {0, 10, 20, 30}, 2), (U16{0, 20}));
    // Position 1.5 lies halfway between 65535 and 0. The step is what gets rounded, not the sum:
    // -32767.5 becomes -32768, which leaves 32767. Rounding the sum of 32767.5 would give 32768.
    EXPECT_EQ(resampled<std::uint16_t>(7, {0, 65535, 0}, 2), (U16{0, 32767}));
    // Equal lengths copy any raw type.
    EXPECT_EQ(resampled<std::int64_t>(5, {INT64_MIN, 7}, 2), (I64{INT64_MIN, 7}));
}

TEST(ResampleData, RefusedWithoutWriting) {
    const U16 source{1, 2, 3};
    U16 destination{9, 9};
    // Type 3 is a valid raw type, but interpolation between different lengths does not support it;
    // only an equal-length copy would work.
    EXPECT_FALSE(resampleData(3, source.data(), 3, destination.data(), 2));
    EXPECT_FALSE(resampleData(7, source.data(), 0, destination.data(), 2));
    EXPECT_FALSE(resampleData(7, source.data(), 3, destination.data(), 0));
    // Equal lengths do not help type 0, which has no sample size to copy by.
    EXPECT_FALSE(resampleData(0, source.data(), 2, destination.data(), 2));
    EXPECT_FALSE(resampleData(7, nullptr, 3, destination.data(), 2));
    EXPECT_EQ(destination, (U16{9, 9}));
}

TEST(CopyStrided, PicksElementsAtTheStride) {
    I16 source(12);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::int16_t>(i);
    }
    I16 every3rd(4);
    // Arguments after the source are start, stride, count, element size in bytes and destination.
    // Start and stride count elements: the last one read is 1 + 3 * 3 = 10, inside the 12.
    EXPECT_TRUE(copyStrided(source.data(), 1, 3, 4, 2, every3rd.data()));
    EXPECT_EQ(every3rd, (I16{1, 4, 7, 10}));

    I16 block(3);
    EXPECT_TRUE(copyStrided(source.data(), 5, 1, 3, 2, block.data()));
    EXPECT_EQ(block, (I16{5, 6, 7}));

    // High bytes of 16-bit words: start index 1, stride 2 on a byte view.
    const U16 words{0x1122, 0x3344};
    U8 high(2);
    // Bytes 1 and 3 are the high halves on a little-endian machine, which the expected values
    // presume.
    EXPECT_TRUE(copyStrided(words.data(), 1, 2, 2, 1, high.data()));
    EXPECT_EQ(high, (U8{0x11, 0x33}));
}

TEST(CopyStrided, EmptyArgumentsAreRefused) {
    const I16 source{1, 2, 3};
    I16 destination{9};
    // Each call spoils one argument: source, destination, stride, count, then element size. Unlike
    // clamping, a count of 0 is a refusal here.
    EXPECT_FALSE(copyStrided(nullptr, 0, 1, 1, 2, destination.data()));
    EXPECT_FALSE(copyStrided(source.data(), 0, 1, 1, 2, nullptr));
    EXPECT_FALSE(copyStrided(source.data(), 0, 0, 1, 2, destination.data()));
    EXPECT_FALSE(copyStrided(source.data(), 0, 1, 0, 2, destination.data()));
    EXPECT_FALSE(copyStrided(source.data(), 0, 1, 1, 0, destination.data()));
    EXPECT_EQ(destination, (I16{9}));
}

}  // namespace
