// The emulated inputs' noise: a standard normal distribution, the same number for the same seed
// and index whatever was asked before, and no correlation between neighbouring samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/gaussiannoise.h"

using namespace Marlix::Emulator;

namespace Marlix::Testing::gaussiannoise {

constexpr uint64_t kCount = 400000;

double normalCdf(double x) {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

std::vector<double> drawn(uint64_t seed) {
    std::vector<double> values(kCount);
    for (uint64_t i = 0; i < kCount; ++i)
        values[i] = gaussianNoise(seed, i);
    return values;
}


TEST(GaussianNoise, FollowsTheStandardNormalDistribution) {
    const std::vector<double> values = drawn(1);
    double sum = 0.0;
    double squares = 0.0;
    double fourth = 0.0;
    double largest = 0.0;
    for (const double v : values) {
        sum += v;
        squares += v * v;
        fourth += v * v * v * v;
        largest = std::max(largest, std::abs(v));
    }
    const auto n = static_cast<double>(kCount);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(squares / n, 1.0, 0.01);
    EXPECT_NEAR(fourth / n, 3.0, 0.06);
    EXPECT_LE(largest, kGaussianBound);

    // Each interval holds its share within five binomial standard deviations: the layers' edges,
    // the wedges and the tail each show here when wrong.
    const double edges[] = {-1e9, -3.5, -3.0, -2.5, -2.0, -1.5, -1.0, -0.5, -0.2, 0.0,
                            0.2,  0.5,  1.0,  1.5,  2.0,  2.5,  3.0,  3.5,  1e9};
    for (std::size_t k = 0; k + 1 < std::size(edges); ++k) {
        const double low = edges[k];
        const double high = edges[k + 1];
        double inside = 0.0;
        for (const double v : values)
            inside += (v >= low && v < high) ? 1.0 : 0.0;
        const double p = normalCdf(high) - normalCdf(low);
        EXPECT_NEAR(inside / n, p, 5.0 * std::sqrt(p * (1.0 - p) / n) + 1e-6) << "[" << low << ", " << high << ")";
    }
}

TEST(GaussianNoise, DependsOnTheSeedAndTheIndexAloneWithoutCorrelatingNeighbours) {
    const std::vector<double> forward = drawn(7);
    for (uint64_t i = kCount; i-- > kCount - 1000;)
        ASSERT_EQ(gaussianNoise(7, i), forward[i]) << i;
    const std::vector<double> other = drawn(8);
    double neighbours = 0.0;
    double seeds = 0.0;
    for (uint64_t i = 0; i + 1 < kCount; ++i) {
        neighbours += forward[i] * forward[i + 1];
        seeds += forward[i] * other[i];
    }
    const auto n = static_cast<double>(kCount);
    EXPECT_NEAR(neighbours / n, 0.0, 0.01);
    EXPECT_NEAR(seeds / n, 0.0, 0.01);
}

// Runs of every length against the numbers one at a time, bit for bit: the runs hold the tail's
// draws and the wedges' as well as the rectangles'.
TEST(GaussianNoise, ARunIsTheNumbersOneAtATime) {
    const std::vector<double> one = drawn(7);
    std::vector<double> runs(kCount);
    const std::size_t lengths[] = {1, 63, 64, 65, 0, 1000, 257};
    std::size_t length = 0;
    for (std::size_t at = 0, k = 0; at < kCount; at += length, ++k) {
        length = std::min(lengths[k % std::size(lengths)], static_cast<std::size_t>(kCount - at));
        gaussianNoises(7, at, std::span(runs).subspan(at, length));
    }
    std::size_t tail = 0;
    for (uint64_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(runs[i], one[i]) << i;
        tail += std::abs(one[i]) > 3.4426 ? 1 : 0;
    }
    EXPECT_GT(tail, 0U);
    std::vector<double> far(100);
    gaussianNoises(7, (uint64_t{1} << 40) + 3, far);
    for (uint64_t k = 0; k < far.size(); ++k)
        ASSERT_EQ(far[k], gaussianNoise(7, (uint64_t{1} << 40) + 3 + k)) << k;
}

}  // namespace Marlix::Testing::gaussiannoise
