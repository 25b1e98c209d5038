/*
 * Turns input volts into converter words one sample at a time: the AC coupling takes off the
 * capacitor's voltage, noise is added, and the core's gain, the range and the code limits give the
 * word. The capacitor's voltage carries over between calls, so samples go in time order, after
 * settle or a run of follow has brought it to the signal's mean.
 */
#include "emulator/vk7inputstage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Marlix::Emulator {

Vk7InputStage::Vk7InputStage(Vk7InputStageSettings settings)
    : settings_(std::move(settings)),
      acStep_(1.0 - std::exp(-2.0 * std::numbers::pi * settings_.acCornerHz / settings_.sampleFrequency)),
      noise_(settings_.noiseSeed),
      gauss_(0.0, settings_.noiseRms > 0.0 ? settings_.noiseRms : 1.0) {}

void Vk7InputStage::settle(double meanVolts) {
    capacitor_ = meanVolts;
}

void Vk7InputStage::follow(double volts) {
    capacitor_ += acStep_ * (volts - capacitor_);
}

int64_t Vk7InputStage::historySamples() const {
    // Ten time constants leave nothing of the mean's error.
    const double samples = 10.0 * settings_.sampleFrequency / (2.0 * std::numbers::pi * settings_.acCornerHz);
    return settings_.ac ? static_cast<int64_t>(std::min(std::ceil(samples), 4194304.0)) : 0;
}

uint16_t Vk7InputStage::next(uint64_t sample, double volts) {
    if (settings_.ac) {
        // Taken before follow moves the capacitor, so a sudden step passes whole at its first
        // sample.
        const double passed = volts - capacitor_;
        follow(volts);
        volts = passed;
    }
    if (settings_.noiseRms > 0.0)
        volts += gauss_(noise_);
    const std::vector<double>& gains = settings_.coreGains;
    const double gain = gains.empty() ? 1.0 : gains[sample % gains.size()];
    const Vk7RawCodes& codes = settings_.codes;
    const double fraction = volts / settings_.rangeVolts + settings_.zeroShift;
    const double code = std::nearbyint(codes.zero + gain * fraction * (codes.top() - codes.zero));
    const auto held = static_cast<uint16_t>(std::clamp(code, static_cast<double>(codes.min), static_cast<double>(codes.max)));
    // Left-aligned: at 14 bits, code 1 reads 4.
    return static_cast<uint16_t>(held << (16 - settings_.resolutionBits));
}

}  // namespace Marlix::Emulator
