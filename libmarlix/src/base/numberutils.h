#pragma once
// Small number helpers shared by the front objects and the hardware layers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Marlix::Common {

// The smallest power of two not below x; 1 for 0 and 1. 0 when that power does not fit
// (x above 2^31).
std::uint32_t nextPowerOfTwo(std::uint32_t x);
std::uint32_t nextPowerOfTwoOrOne(std::uint32_t x);

std::size_t countSetBits(const std::vector<bool>& bits);

// Index of the lowest bit of mask below limit; limit when there is none.
std::uint32_t lowestSetBitBelow(std::uint64_t mask, std::uint32_t limit);

// True when bit `bit` of mask is set; false for bits beyond the mask's width.
bool hasBit(std::uint64_t mask, std::uint64_t bit);

// The entry of an ascending, non-empty list nearest to x; exactly halfway takes the upper entry.
std::size_t nearestEntryIndex(const std::vector<double>& ascending, double x);

// Versions are four 16-bit fields, highest first (major.minor.revision.build). Compatible when
// major and minor match and the actual revision is at least the required one; build is ignored.
bool isVersionCompatible(std::uint64_t required, std::uint64_t actual);

// Samples of a generator waveform buffer for a signal type and symmetry (0..1).
std::uint32_t generatorBufferLength(std::uint32_t signalType, double symmetry);

}  // namespace Marlix::Common
