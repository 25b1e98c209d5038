#include "core/document/binomialweights.h"

#include <cstddef>

std::vector<double> BinomialWeights(std::int32_t window) {
    if (window < 1)
        return {};
    const auto n = static_cast<std::size_t>(window);
    // 2^(n − 1) and the middle coefficients overflow a double beyond about n = 1000, so the
    // coefficients are built outward from the centre relative to it (each step shrinks them) and
    // normalised at the end.
    std::vector<double> weights(n, 0.0);
    const std::size_t centre = (n - 1) / 2;
    weights[centre] = 1.0;
    for (std::size_t i = centre; i + 1 < n; ++i)
        weights[i + 1] = weights[i] * static_cast<double>(n - 1 - i) / static_cast<double>(i + 1);
    for (std::size_t i = centre; i > 0; --i)
        weights[i - 1] = weights[i] * static_cast<double>(i) / static_cast<double>(n - i);
    double sum = 0.0;
    for (const double w : weights)
        sum += w;
    for (double& w : weights)
        w /= sum;
    return weights;
}
