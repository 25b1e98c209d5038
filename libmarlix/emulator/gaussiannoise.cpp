#include "emulator/gaussiannoise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace Marlix::Emulator {
namespace {

uint64_t mixed(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// 53 bits of a hash as a uniform number in [0, 1).
double uniformOf(uint64_t hash) {
    return static_cast<double>(hash >> 11) * (1.0 / 9007199254740992.0);
}

// Numbers worked out together by gaussianNoises.
constexpr std::size_t kNoiseRun = 64;

// 128 layers of equal area under exp(-x^2 / 2); the base layer holds the tail beyond kTail.
constexpr int kLayers = 128;
constexpr double kTail = 3.442619855899;
constexpr double kLayerArea = 9.91256303526217e-3;

struct Ziggurat {
    std::array<double, kLayers + 1> x{};  // a layer's right edge; x[kLayers] = 0
    std::array<double, kLayers> ratio{};  // x[i + 1] / x[i]: within it a draw is under the curve
    Ziggurat() {
        double f = std::exp(-0.5 * kTail * kTail);
        x[0] = kLayerArea / f;
        x[1] = kTail;
        for (int i = 2; i < kLayers; ++i) {
            x[i] = std::sqrt(-2.0 * std::log(kLayerArea / x[i - 1] + f));
            f = std::exp(-0.5 * x[i] * x[i]);
        }
        x[kLayers] = 0.0;
        for (int i = 0; i < kLayers; ++i)
            ratio[i] = x[i + 1] / x[i];
    }
};

const Ziggurat& ziggurat() {
    static const Ziggurat table;
    return table;
}

// Marsaglia's tail beyond kTail, redrawn past the bound.
double tailDraw(uint64_t& hash) {
    for (;;) {
        hash = mixed(hash);
        const double t = -std::log(1.0 - uniformOf(hash)) / kTail;
        hash = mixed(hash);
        const double y = -std::log(1.0 - uniformOf(hash));
        if (2.0 * y >= t * t && kTail + t <= kGaussianBound)
            return kTail + t;
    }
}

// The draw that nearly every number takes: inside its layer's rectangle. False, leaving value
// alone, for the rest.
inline bool rectangleDraw(const Ziggurat& z, uint64_t hash, double& value) {
    // The low bits pick the layer, the high 53 the signed position in it.
    const int layer = static_cast<int>(hash & (kLayers - 1));
    const double u = 2.0 * uniformOf(hash) - 1.0;
    if (!(std::abs(u) < z.ratio[layer]))
        return false;
    value = u * z.x[layer];
    return true;
}

// The number of a hash whose draw missed the rectangle: the tail, or the wedge and the draws after.
double otherDraw(const Ziggurat& z, uint64_t hash) {
    for (;;) {
        const int layer = static_cast<int>(hash & (kLayers - 1));
        const double u = 2.0 * uniformOf(hash) - 1.0;
        if (layer == 0)
            return u < 0.0 ? -tailDraw(hash) : tailDraw(hash);
        // The wedge between the layer's rectangle and the curve.
        const double x = u * z.x[layer];
        const double top = std::exp(-0.5 * (z.x[layer] * z.x[layer] - x * x));
        const double bottom = std::exp(-0.5 * (z.x[layer + 1] * z.x[layer + 1] - x * x));
        hash = mixed(hash);
        if (bottom + uniformOf(hash) * (top - bottom) < 1.0)
            return x;
        hash = mixed(hash);
        double value = 0.0;
        if (rectangleDraw(z, hash, value))
            return value;
    }
}

uint64_t hashOf(uint64_t seed, uint64_t index) {
    return mixed(seed ^ mixed(index));
}

}  // namespace

double gaussianNoise(uint64_t seed, uint64_t index) {
    const Ziggurat& z = ziggurat();
    const uint64_t hash = hashOf(seed, index);
    double value = 0.0;
    return rectangleDraw(z, hash, value) ? value : otherDraw(z, hash);
}

void gaussianNoises(uint64_t seed, uint64_t first, std::span<double> out) {
    const Ziggurat& z = ziggurat();
    // The hashes in a loop of their own, which the compiler can interleave; the few draws outside
    // the rectangles after the others, so that the loop over them does not branch.
    std::array<uint64_t, kNoiseRun> hashes{};
    std::array<std::size_t, kNoiseRun> misses{};
    for (std::size_t done = 0; done < out.size(); done += kNoiseRun) {
        const std::size_t count = std::min(kNoiseRun, out.size() - done);
        for (std::size_t k = 0; k < count; ++k)
            hashes[k] = hashOf(seed, first + done + k);
        double* values = out.data() + done;
        std::size_t missed = 0;
        for (std::size_t k = 0; k < count; ++k) {
            misses[missed] = k;
            missed += rectangleDraw(z, hashes[k], values[k]) ? 0 : 1;
        }
        for (std::size_t m = 0; m < missed; ++m)
            values[misses[m]] = otherDraw(z, hashes[misses[m]]);
    }
}

}  // namespace Marlix::Emulator
