#pragma once
// Smoothing weights for an odd window n: C(n − 1, i) / 2^(n − 1), i = 0 .. n − 1, summing to 1
// (for n = 3: 0.25, 0.5, 0.25).
#include <cstdint>
#include <vector>

// Empty for a window below 1. Any window gives finite weights: the far tails of a wide window
// become 0 rather than overflowing.
std::vector<double> BinomialWeights(std::int32_t window);
