#pragma once
// Standard normal numbers addressed by a seed and an index: the same pair always gives the same
// number, whatever was asked before, so that samples never taken change nothing of the others. A
// ziggurat on hashes of the pair: a table look-up and a multiplication for nearly every number,
// where a Box-Muller pair costs a logarithm and a cosine. The rare tail draw is cut at
// kGaussianBound, where the smallest uniform draw of a Box-Muller pair ends too.
#include <cstdint>
#include <span>

namespace Marlix::Emulator {

inline constexpr double kGaussianBound = 8.58;

double gaussianNoise(uint64_t seed, uint64_t index);
// gaussianNoise(seed, first + k) into out[k], for a run at a time.
void gaussianNoises(uint64_t seed, uint64_t first, std::span<double> out);

}  // namespace Marlix::Emulator
