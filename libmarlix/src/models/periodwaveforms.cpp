/*
 * Fills a buffer with exactly one period of a waveform, the buffer's length being the period. The
 * cosine and triangle map each sample to a position in the period and compute its code from there;
 * the square, noise and arbitrary forms work without a phase.
 */
#include "models/periodwaveforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/rawsamples.h"
#include "models/noisesource.h"
#include "models/sinusoidcodes.h"

namespace Marlix {

namespace {

constexpr std::uint16_t kHighestCode = 0xFFFF;
constexpr std::uint16_t kLowestCode = 0x0001;
constexpr std::uint32_t kDataRawType = 7;
constexpr double kFullScale = 65534.0;  // lowest to highest code
constexpr double kPi = std::numbers::pi;

// Position of sample i in the period, shifted by phi and wrapped to [0, 1).
double periodFraction(std::uint64_t i, std::uint64_t n, double phi) {
    const double x = static_cast<double>(i) / static_cast<double>(n) + phi;
    // trunc keeps the sign, so the result lies in [0, 1) as long as phi is not negative.
    return x - std::trunc(x);
}

}  // namespace

std::uint16_t periodWaveformCode(double v) {
    // -1 gives code 1 and 1 gives 0xFFFF, so code 0 does not occur for values in range.
    return periodCodeOfSteps(std::lround(kPeriodCodeScale * v));
}

void fillTwoPartCosine(std::span<std::uint16_t> out, double symmetry, double phi) {
    const std::uint64_t n = out.size();
    const double u = 1.0 - symmetry;
    // The angle runs from 0 to pi over the first part and from pi to 2 pi over the second. A part
    // of zero length gets slope 0 instead of a division by zero. With symmetry 0.25, u is 0.75 and
    // x = 0.875 gives 1.5 pi.
    const double falling = u == 0.0 ? 0.0 : kPi / u;
    const double rising = symmetry == 0.0 ? 0.0 : kPi / symmetry;
    fillSinusoidCodes(out, SinusoidPart::Cosine, [=](std::uint64_t i) {
        const double x = periodFraction(i, n, phi);
        return x < u ? x * falling : x * rising + kPi - u * rising;
    });
}

void fillTriangle(std::span<std::uint16_t> out, double symmetry, double phi) {
    const std::uint64_t n = out.size();
    const double rise = symmetry <= 0.0 ? 0.0 : kFullScale / symmetry;
    const double fall = symmetry >= 1.0 ? 0.0 : kFullScale / (1.0 - symmetry);
    for (std::uint64_t i = 0; i < n; ++i) {
        const double x = periodFraction(i, n, phi);
        // Both branches meet at 65535 where x equals symmetry. With symmetry 0.5, x = 0.25 and x =
        // 0.75 both give 32768, the zero code.
        const long code =
            x < symmetry ? std::lround(x * rise + 1.0) : std::lround(65535.0 + fall * symmetry - x * fall);
        out[i] = static_cast<std::uint16_t>(code);
    }
}

void fillPlainSquare(std::span<std::uint16_t> out, double symmetry) {
    const std::uint64_t n = out.size();
    const long long highSamples = std::llround(static_cast<double>(n) * symmetry);
    // Negative counts are caught before the unsigned comparison, where they would pass for huge
    // ones. Ten samples at symmetry 0.25 give 3 high and 7 low.
    const std::uint64_t k = highSamples <= 0 ? 0 : std::min<std::uint64_t>(highSamples, n);
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k), kHighestCode);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(k), out.end(), kLowestCode);
}

void fillNoise(std::span<std::uint16_t> out) {
    NoiseSource& source = processNoiseSource();
    // Each sample is one indivisible draw, but draws of other threads may fall between two
    // samples.
    std::generate(out.begin(), out.end(), [&source] { return source.nextSample(); });
}

void fillArbitrary(std::span<std::uint16_t> out, const GeneratorSettings& settings) {
    const void* data = settings.data != nullptr ? settings.data->samples : nullptr;
    Common::resampleData(kDataRawType, data, settings.dataLength, out.data(), out.size());
}

}  // namespace Marlix
