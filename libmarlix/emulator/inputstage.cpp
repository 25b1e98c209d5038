#include "emulator/inputstage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "emulator/wholenumbers.h"

namespace Marlix::Emulator {

InputStage::InputStage(InputStageSettings settings)
    : settings_(std::move(settings)),
      acStep_(1.0 - std::exp(-2.0 * std::numbers::pi * settings_.acCornerHz / settings_.sampleFrequency)),
      codeZero_(settings_.codes.zero),
      codeSpan_(settings_.codes.top() - settings_.codes.zero),
      coreMask_(remainderMask(settings_.coreGains.size())) {}

// Ahead of their callers, so that a run of words has them inline.
inline double InputStage::gainOf(uint64_t sample) const {
    const std::vector<double>& gains = settings_.coreGains;
    if (gains.size() <= 1)
        return gains.empty() ? 1.0 : gains[0];
    return gains[coreMask_ != 0 ? sample & coreMask_ : sample % gains.size()];
}

inline uint16_t InputStage::wordOf(double volts, double gain) const {
    const RawCodes& codes = settings_.codes;
    const double fraction = volts / settings_.rangeVolts + settings_.zeroShift;
    const double code = nearestWhole(codeZero_ + gain * fraction * codeSpan_);
    const auto held = static_cast<uint16_t>(std::clamp(code, static_cast<double>(codes.min), static_cast<double>(codes.max)));
    return static_cast<uint16_t>(held << (16 - settings_.resolutionBits));
}

inline uint16_t InputStage::wordAt(uint64_t sample, double volts) const {
    if (settings_.noiseRms > 0.0)
        volts += noiseAt(sample);
    return wordOf(volts, gainOf(sample));
}

void InputStage::settle(double meanVolts) {
    capacitor_ = meanVolts;
}

void InputStage::follow(double volts) {
    capacitor_ += acStep_ * (volts - capacitor_);
}

int64_t InputStage::historySamples() const {
    // Ten time constants leave nothing of the mean's error.
    const double samples = 10.0 * settings_.sampleFrequency / (2.0 * std::numbers::pi * settings_.acCornerHz);
    return settings_.ac ? static_cast<int64_t>(std::min(std::ceil(samples), 4194304.0)) : 0;
}

double InputStage::noiseAt(uint64_t sample) const {
    return settings_.noiseRms * gaussianNoise(settings_.noiseSeed, sample);
}

uint16_t InputStage::next(uint64_t sample, double volts) {
    if (settings_.ac) {
        const double passed = volts - capacitor_;
        follow(volts);
        volts = passed;
    }
    return wordAt(sample, volts);
}

void InputStage::words(uint64_t first, std::span<const double> volts, std::span<uint16_t> out) {
    if (settings_.ac) {
        for (std::size_t k = 0; k < volts.size(); ++k)
            out[k] = next(first + k, volts[k]);
        return;
    }
    for (std::size_t k = 0; k < volts.size(); ++k)
        out[k] = wordAt(first + k, volts[k]);
}

std::optional<std::pair<uint16_t, uint16_t>> InputStage::wordRange(double volts) const {
    if (settings_.ac)
        return std::nullopt;
    const double spread = settings_.noiseRms > 0.0 ? kNoiseBound * settings_.noiseRms : 0.0;
    std::vector<double> gains = settings_.coreGains;
    if (gains.empty())
        gains.push_back(1.0);
    // The word is monotonic in the volts: its extremes lie at the ends of the noise's reach.
    std::pair<uint16_t, uint16_t> range{UINT16_MAX, 0};
    for (const double gain : gains) {
        for (const double end : {volts - spread, volts + spread}) {
            const uint16_t word = wordOf(end, gain);
            range.first = std::min(range.first, word);
            range.second = std::max(range.second, word);
        }
    }
    return range;
}

}  // namespace Marlix::Emulator
