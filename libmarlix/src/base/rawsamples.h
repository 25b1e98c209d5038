#pragma once
// Raw sample codes as instruments deliver and accept them, and the buffer operations on them.
//
// Raw types: 1 uint16 without offset, 2..5 signed 8/16/32/64-bit, 6..9 unsigned 8/16/32/64-bit with
// zero at mid-scale, 10 float, 11 double. Every function rejects other numbers (0 or false).
// Buffers are accessed byte-wise, so they need no particular alignment.
#include <cstdint>

namespace Marlix::Common {

std::uint32_t dataRawTypeSize(std::uint32_t type);

std::uint64_t dataRawValueMaxInt(std::uint32_t type);   // types 1..9
double dataRawValueMax(std::uint32_t type);             // types 1..11
std::int64_t dataRawValueMinInt(std::uint32_t type);    // signed types 2..5
double dataRawValueMin(std::uint32_t type);             // types 2..11, 0 for the unsigned ones
std::uint64_t dataRawValueZeroInt(std::uint32_t type);  // mid-scale types 6..9
double dataRawValueZero(std::uint32_t type);            // only types 6 and 7

// A sample above the maximum becomes the maximum, else one below the minimum the minimum.
// Bounds outside a sample's range act as that range's end. For the integer types the bounds are
// rounded half away from zero, and a NaN bound is refused.
bool clampData(void* samples, std::uint32_t type, std::uint64_t count, double minimum, double maximum);
bool clampDataInt(void* samples, std::uint32_t type, std::uint64_t count, std::int64_t minimum,
                  std::int64_t maximum);
// The bounds clampDataInt holds samples of an integer type within, as the first and second; false
// for the other types.
bool clampBoundsInt(std::uint32_t type, std::int64_t& minimum, std::int64_t& maximum);

// Types 2..9, shifted as unsigned values (zeros enter from the top also for the signed types).
// The bit count is taken modulo 32 for the 8-, 16- and 32-bit types, modulo 64 for the 64-bit ones.
bool shiftDataLeft(void* samples, std::uint32_t type, std::uint64_t count, std::uint32_t bits);
bool shiftDataRight(void* samples, std::uint32_t type, std::uint64_t count, std::uint32_t bits);

// Linear interpolation from n to m samples; equal lengths copy any type, otherwise only
// types 7 and 10. Never reads past source sample n - 1.
bool resampleData(std::uint32_t type, const void* source, std::uint64_t sourceCount, void* destination,
                  std::uint64_t destinationCount);

// Copies count elements of elementSize bytes, the first at element index first and each next one
// stride elements further, packed into the destination.
bool copyStrided(const void* source, std::uint64_t first, std::uint64_t stride, std::uint64_t count,
                 std::uint32_t elementSize, void* destination);

}  // namespace Marlix::Common
