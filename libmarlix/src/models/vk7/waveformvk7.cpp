#include "models/vk7/waveformvk7.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "hardware/generatorinfo.h"
#include "models/periodwaveforms.h"
#include "models/sinusoidcodes.h"

namespace Marlix {

namespace {

constexpr std::uint16_t kZeroCode = 0x8000;
constexpr std::uint16_t kHighestCode = 0xFFFF;
constexpr double kFullScale = 65534.0;  // lowest to highest code
constexpr double kPi = std::numbers::pi;

// With at most 7 samples per period the samples carry the peaks rather than the zero crossings.
bool isShortPeriod(std::uint64_t n) {
    return n <= 7;
}

void fillSine(std::span<std::uint16_t> out, double symmetry) {
    const std::uint64_t n = out.size();
    if (symmetry == 0.5) {
        // waveformCodeVK7 is the period waveform code, which the fill writes.
        fillSinusoidCodes(
            out, isShortPeriod(n) ? SinusoidPart::Cosine : SinusoidPart::Sine,
            [n](std::uint64_t i) { return 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n); });
        return;
    }
    fillTwoPartCosine(out, symmetry, isShortPeriod(n) ? 0.0 : 1.0 - symmetry / 2.0);
}

void fillSquare(std::span<std::uint16_t> out, double symmetry, EmphasisPairVK7 emphasis) {
    if (emphasis == EmphasisPairVK7{}) {
        fillPlainSquare(out, symmetry);
        return;
    }
    const std::uint64_t n = out.size();
    const long long highSamples = std::llround(static_cast<double>(n) * symmetry);
    const std::uint64_t k = highSamples <= 0 ? 0 : std::min<std::uint64_t>(highSamples, n);
    const auto a = static_cast<std::uint16_t>(std::round(emphasis.high * kFullScale));
    const auto b = static_cast<std::uint16_t>(std::round(emphasis.low * kFullScale));
    const std::uint16_t d = std::max(a, b);
    const auto highLevel = static_cast<std::uint16_t>(kHighestCode - d);
    const auto lowLevel = static_cast<std::uint16_t>(d + 1);
    if (k == 0 || k >= n) {
        std::fill(out.begin(), out.end(), k == 0 ? lowLevel : highLevel);
        return;
    }
    std::fill(out.begin(), out.begin() + k, highLevel);
    std::fill(out.begin() + k, out.end(), lowLevel);
    out[0] = static_cast<std::uint16_t>(highLevel + a);
    out[k] = static_cast<std::uint16_t>(lowLevel - b);
}

// Samples an edge of time t takes at n samples per period of frequency f. Below 4e-8 s an edge is
// drawn shorter than asked, by up to the shortest edge time.
double edgeLength(std::uint64_t n, double f, double t) {
    const double ownEdge = t < 4e-8 ? (1.0 - t / 4e-8) * kGeneratorEdgeTimeMinVK7 : 0.0;
    return static_cast<double>(n) * f * (t - ownEdge) * 1.25;
}

// A sample count from a length in samples: ceil, and one less when the last step would pass the
// highest code.
long long edgeSteps(double length, double step) {
    auto steps = static_cast<long long>(std::ceil(length));
    if (length > 0.0 && step * static_cast<double>(steps) + 32768.0 > 65535.0) {
        --steps;
    }
    return steps;
}

// The first sample after the pulse, from its end in samples; at most n.
long long pulseEnd(double end, std::uint64_t n) {
    const double whole = std::trunc(end);
    if (!(whole > 0.0)) {
        return 0;
    }
    return static_cast<long long>(std::min(whole, static_cast<double>(n)));
}

// Writes only inside the period: edges longer than the period are cut.
void fillRange(std::span<std::uint16_t> out, long long first, long long end, std::uint16_t code) {
    const auto n = static_cast<long long>(out.size());
    for (long long i = std::max(first, 0LL); i < std::min(end, n); ++i) {
        out[static_cast<std::size_t>(i)] = code;
    }
}

void fillPulse(std::span<std::uint16_t> out, const GeneratorSettings& settings) {
    const std::uint64_t n = out.size();
    const auto count = static_cast<long long>(n);
    const double f = settings.frequency[kFrequencyModeSignal];
    const std::uint64_t high = pulseHighLengthVK7(n, settings.width, f);
    const double risingLength = edgeLength(n, f, settings.leadingEdgeTime);
    const double fallingLength = edgeLength(n, f, settings.trailingEdgeTime);
    // The width counts at half height, so half of both edges lies inside it.
    const double halfEdges = std::round((risingLength + fallingLength) * 0.5);
    const long long end = pulseEnd(halfEdges + static_cast<double>(high), n);

    const double risingStep = risingLength > 0.0 ? 32767.0 / risingLength : 0.0;
    const long long rising = edgeSteps(risingLength, risingStep);
    for (long long j = 1; risingLength > 0.0 && j <= rising && j <= count; ++j) {
        out[static_cast<std::size_t>(j - 1)] =
            static_cast<std::uint16_t>(std::trunc(std::round(static_cast<double>(j) * risingStep) + 32768.0));
    }
    const double fallingStep = fallingLength > 0.0 ? 32767.0 / fallingLength : 0.0;
    const long long falling = edgeSteps(fallingLength, fallingStep);
    for (long long j = 1; fallingLength > 0.0 && j <= falling && j <= end; ++j) {
        out[static_cast<std::size_t>(end - j)] =
            static_cast<std::uint16_t>(std::trunc(static_cast<double>(j) * fallingStep + 32768.0));
    }
    fillRange(out, rising, end - falling, kHighestCode);
    fillRange(out, end, count, kZeroCode);
}

}  // namespace

std::uint16_t waveformCodeVK7(double v) {
    return periodWaveformCode(v);
}

EmphasisPairVK7 squareEmphasisVK7(std::uint32_t signalType, double frequency, double amplitude) {
    if (signalType == kSignalTypeSquare && frequency > 1e4 && amplitude <= 10.8) {
        return {0.05, 0.045};
    }
    return {};
}

std::uint64_t pulseHighLengthVK7(std::uint64_t n, double width, double frequency) {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(n) * width * frequency));
}

std::vector<std::uint16_t> synthesizeWaveformVK7(const GeneratorSettings& settings, std::uint64_t n,
                                                 EmphasisPairVK7 emphasis) {
    const auto signalType = static_cast<std::uint32_t>(settings.signalType);
    if (signalType >= kSignalTypeCount) {
        throw std::runtime_error("Signal type not supported!");
    }
    std::vector<std::uint16_t> samples(n, kZeroCode);
    const std::span<std::uint16_t> out(samples);
    switch (signalType) {
        case kSignalTypeSine:
            fillSine(out, settings.symmetry);
            break;
        case kSignalTypeTriangle:
            fillTriangle(out, settings.symmetry, settings.symmetry / 2.0 + (isShortPeriod(n) ? 0.25 : 0.0));
            break;
        case kSignalTypeSquare:
            fillSquare(out, settings.symmetry, emphasis);
            break;
        case kSignalTypeDC:
            break;  // the level comes from the offset converters
        case kSignalTypeNoise:
            fillNoise(out);
            break;
        case kSignalTypeArbitrary:
            fillArbitrary(out, settings);
            break;
        case kSignalTypePulse:
            fillPulse(out, settings);
            break;
    }
    return samples;
}

void rotateToPhaseVK7(std::span<std::uint16_t> samples, double phase) {
    const std::uint64_t n = samples.size();
    if (n == 0) {
        return;
    }
    const auto scaled = static_cast<std::uint32_t>(std::llround(static_cast<double>(n) * phase));
    const std::uint64_t k = scaled % n;
    std::rotate(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
}

void clearLowBitsVK7(std::span<std::uint16_t> samples) {
    for (std::uint16_t& sample : samples) {
        sample &= 0xFFFC;
    }
}

}  // namespace Marlix
