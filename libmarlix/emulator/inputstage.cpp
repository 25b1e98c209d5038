#include "emulator/inputstage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Marlix::Emulator {
namespace {

uint64_t mixed(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// 53 bits of a hash as a uniform number in (0, 1] or [0, 1).
constexpr double kUnit = 1.0 / 9007199254740992.0;

}  // namespace

InputStage::InputStage(InputStageSettings settings)
    : settings_(std::move(settings)),
      acStep_(1.0 - std::exp(-2.0 * std::numbers::pi * settings_.acCornerHz / settings_.sampleFrequency)) {}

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

// Box-Muller on two hashes of the seed and the index.
double InputStage::noiseAt(uint64_t sample) const {
    const uint64_t first = mixed(settings_.noiseSeed ^ mixed(sample));
    const uint64_t second = mixed(first);
    const double u1 = static_cast<double>((first >> 11) + 1) * kUnit;
    const double u2 = static_cast<double>(second >> 11) * kUnit;
    return settings_.noiseRms * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

uint16_t InputStage::next(uint64_t sample, double volts) {
    if (settings_.ac) {
        const double passed = volts - capacitor_;
        follow(volts);
        volts = passed;
    }
    if (settings_.noiseRms > 0.0)
        volts += noiseAt(sample);
    const std::vector<double>& gains = settings_.coreGains;
    return wordOf(volts, gains.empty() ? 1.0 : gains[sample % gains.size()]);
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

uint16_t InputStage::wordOf(double volts, double gain) const {
    const RawCodes& codes = settings_.codes;
    const double fraction = volts / settings_.rangeVolts + settings_.zeroShift;
    const double code = std::nearbyint(codes.zero + gain * fraction * (codes.top() - codes.zero));
    const auto held = static_cast<uint16_t>(std::clamp(code, static_cast<double>(codes.min), static_cast<double>(codes.max)));
    return static_cast<uint16_t>(held << (16 - settings_.resolutionBits));
}

}  // namespace Marlix::Emulator
