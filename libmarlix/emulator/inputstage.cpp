/*
 * Turns input volts into converter words, one sample at a time in next or a whole run in words. A
 * sample passes the coupling, gets its noise, and is then scaled, rounded and clamped by the core
 * that its index picks. At an AC-coupled input the capacitor carries state from sample to sample,
 * so volts must arrive in order, after settle has charged it. At a DC-coupled input no state
 * changes, and a word follows from the index and the volts alone.
 */
#include "emulator/inputstage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "emulator/wholenumbers.h"

namespace Marlix::Emulator {

namespace {

// Samples whose noise and words are worked out together.
constexpr std::size_t kWordRun = 256;

}  // namespace

// acStep_ is the share of the gap between input and capacitor that closes in one sample: a 10 Hz
// corner at 1 kHz gives 1 - exp(-0.0628), about 0.061. The members depend on their declaration
// order, as coreCodes reads settings_ and the mask needs the size of cores_.
InputStage::InputStage(InputStageSettings settings)
    : settings_(std::move(settings)),
      acStep_(1.0 - std::exp(-2.0 * std::numbers::pi * settings_.acCornerHz / settings_.sampleFrequency)),
      cores_(coreCodes()),
      coreMask_(remainderMask(cores_.size())) {}

std::vector<InputStage::CoreCodes> InputStage::coreCodes() const {
    const RawCodes& codes = settings_.codes;
    const double span = codes.top() - codes.zero;
    std::vector<double> gains = settings_.coreGains;
    // Without gains there is one core of gain 1. coreOf relies on at least one core, as it would
    // otherwise divide by zero.
    if (gains.empty())
        gains.push_back(1.0);
    std::vector<CoreCodes> cores;
    // The gain scales the zero shift as well as the volts. With gain 0.5, a span of 32000 codes, a
    // 10 V range and a shift of 0.01, the offset is zero + 160 and perVolt is 1600.
    for (const double gain : gains)
        cores.push_back({codes.zero + gain * settings_.zeroShift * span, gain * span / settings_.rangeVolts});
    return cores;
}

// Ahead of their callers, so that a run of words has them inline.
inline const InputStage::CoreCodes& InputStage::coreOf(uint64_t sample) const {
    if (cores_.size() == 1)
        return cores_[0];
    // Four cores have the mask 3, so sample 6 goes to core 2; three cores have no mask, and sample
    // 7 goes to core 7 % 3 = 1.
    return cores_[coreMask_ != 0 ? sample & coreMask_ : sample % cores_.size()];
}

inline uint16_t InputStage::wordOf(double volts, const CoreCodes& core) const {
    const RawCodes& codes = settings_.codes;
    const double code = nearestWhole(core.offset + core.perVolt * volts);
    // The clamp works on the double, because converting a value outside uint16_t's range is
    // undefined.
    const auto held = static_cast<uint16_t>(std::clamp(code, static_cast<double>(codes.min), static_cast<double>(codes.max)));
    // At 12 bits the code 0xABC becomes the word 0xABC0; at 16 bits the shift is zero.
    return static_cast<uint16_t>(held << (16 - settings_.resolutionBits));
}

inline uint16_t InputStage::wordAt(uint64_t sample, double volts) const {
    if (settings_.noiseRms > 0.0)
        volts += noiseAt(sample);
    return wordOf(volts, coreOf(sample));
}

void InputStage::settle(double meanVolts) {
    capacitor_ = meanVolts;
}

void InputStage::follow(double volts) {
    capacitor_ += acStep_ * (volts - capacitor_);
}

void InputStage::follow(double volts, int64_t samples) {
    if (samples == 1) {
        follow(volts);
        return;
    }
    // Every sample at constant volts shrinks the gap by the factor 1 - acStep_, so a power
    // replaces the loop. With a step of 0.5, a gap of 8 V is down to 1 V after three samples.
    capacitor_ = volts + (capacitor_ - volts) * std::pow(1.0 - acStep_, static_cast<double>(samples));
}

int64_t InputStage::historySamples() const {
    // Ten time constants leave nothing of the mean's error.
    const double samples = 10.0 * settings_.sampleFrequency / (2.0 * std::numbers::pi * settings_.acCornerHz);
    // The cap of 4194304 samples bounds the work for a very low corner. At 10 Hz and 1 MHz the
    // history is 159155 samples. A DC-coupled input needs none, whatever the corner is.
    return settings_.ac ? static_cast<int64_t>(std::min(std::ceil(samples), 4194304.0)) : 0;
}

double InputStage::noiseAt(uint64_t sample) const {
    return settings_.noiseRms * gaussianNoise(settings_.noiseSeed, sample);
}

uint16_t InputStage::next(uint64_t sample, double volts) {
    if (settings_.ac) {
        // The capacitor's voltage from before this sample is what gets subtracted; following first
        // would already take part of the sample's own step away.
        const double passed = volts - capacitor_;
        follow(volts);
        volts = passed;
    }
    return wordAt(sample, volts);
}

void InputStage::words(uint64_t first, std::span<const double> volts, std::span<uint16_t> out) {
    // Each AC-coupled word needs the capacitor as the sample before left it, so these go through
    // next one by one. In both branches the length comes from volts, and out must be at least as
    // long.
    if (settings_.ac) {
        for (std::size_t k = 0; k < volts.size(); ++k)
            out[k] = next(first + k, volts[k]);
        return;
    }
    // The noise of a run in a loop of its own, and the words without a branch per sample where
    // one core takes them all.
    std::array<double, kWordRun> noisy;
    for (std::size_t done = 0; done < volts.size(); done += kWordRun) {
        const std::size_t count = std::min(kWordRun, volts.size() - done);
        const double* in = volts.data() + done;
        uint16_t* words = out.data() + done;
        if (settings_.noiseRms > 0.0) {
            // The buffer first takes noise of unit RMS and is then overwritten in place with the
            // noisy volts. Without noise it stays unfilled and unread, as in still points at the
            // caller's volts.
            gaussianNoises(settings_.noiseSeed, first + done, std::span(noisy.data(), count));
            for (std::size_t k = 0; k < count; ++k)
                noisy[k] = in[k] + settings_.noiseRms * noisy[k];
            in = noisy.data();
        }
        if (cores_.size() == 1) {
            const CoreCodes core = cores_[0];
            for (std::size_t k = 0; k < count; ++k)
                words[k] = wordOf(in[k], core);
        } else {
            for (std::size_t k = 0; k < count; ++k)
                words[k] = wordOf(in[k], coreOf(first + done + k));
        }
    }
}

std::optional<std::pair<uint16_t, uint16_t>> InputStage::wordRange(double volts) const {
    if (settings_.ac)
        return std::nullopt;
    const double spread = settings_.noiseRms > 0.0 ? kNoiseBound * settings_.noiseRms : 0.0;
    // The word is monotonic in the volts: its extremes lie at the ends of the noise's reach.
    std::pair<uint16_t, uint16_t> range{UINT16_MAX, 0};
    for (const CoreCodes& core : cores_) {
        for (const double end : {volts - spread, volts + spread}) {
            const uint16_t word = wordOf(end, core);
            range.first = std::min(range.first, word);
            range.second = std::max(range.second, word);
        }
    }
    return range;
}

}  // namespace Marlix::Emulator
