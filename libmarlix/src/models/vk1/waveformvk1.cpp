/*
 * Produces one period of the generator's signal as unsigned 16-bit codes around 0x8000 and
 * computes how those samples map onto the phase. The signal type selects a fill function that
 * writes into one preallocated buffer. The placement depends on the sample count alone, so both
 * functions must be given the same n.
 */
#include "models/vk1/waveformvk1.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

#include "hardware/generatorinfo.h"
#include "models/periodwaveforms.h"

namespace Marlix {

namespace {

constexpr std::uint16_t kHighestCode = 0xFFFF;
// 1 rather than 0, so that both extremes lie 32767 away from the middle code 0x8000.
constexpr std::uint16_t kLowestCode = 0x0001;
constexpr int kPhaseBits = 23;

void fillSine(std::span<std::uint16_t> out, double symmetry) {
    if (symmetry != 0.5) {
        fillTwoPartCosine(out, symmetry, 1.0 - symmetry / 2.0);
        return;
    }
    const double n = static_cast<double>(out.size());
    // Dividing by n rather than n - 1 leaves out the end point, which is the next period's first
    // sample: n = 4 gives the sines 0, 1, 0, -1.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = periodWaveformCode(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / n));
}

}  // namespace

std::vector<std::uint16_t> synthesizeWaveformVK1(const GeneratorSettings& settings, std::uint32_t n,
                                                 bool positive) {
    std::vector<std::uint16_t> samples(n, 0x8000);
    const std::span<std::uint16_t> out(samples);
    switch (static_cast<std::uint32_t>(settings.signalType)) {
        case kSignalTypeSine:
            fillSine(out, settings.symmetry);
            break;
        case kSignalTypeTriangle:
            fillTriangle(out, settings.symmetry, settings.symmetry / 2.0);
            break;
        case kSignalTypeSquare:
            fillPlainSquare(out, settings.symmetry);
            break;
        case kSignalTypeDC:
            std::fill(samples.begin(), samples.end(), positive ? kHighestCode : kLowestCode);
            break;
        case kSignalTypeNoise:
            fillNoise(out);
            break;
        case kSignalTypeArbitrary:
            fillArbitrary(out, settings);
            break;
        default:
            throw std::runtime_error("Unsupported signal type");
    }
    return samples;
}

// For n = 1024 the shift is 23 - 10 = 13, giving mask 0xFFFFE000 and step 0x2000. An n of 0 counts
// as 1, which avoids the logarithm of zero, and beyond 2^23 samples the shift stays 0.
WaveformPlacementVK1 waveformPlacementVK1(std::uint32_t n) {
    const long bits = std::lround(std::log2(static_cast<double>(std::max<std::uint32_t>(n, 1))));
    const int shift = static_cast<int>(std::clamp<long>(kPhaseBits - bits, 0, kPhaseBits));
    return {0xFFFFFFFFu << shift, 1u << shift};
}

}  // namespace Marlix
