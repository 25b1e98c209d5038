#include "core/sweep/vk7simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

std::uint32_t clockSeed() {
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// In [0, 1) and the same on every standard library, unlike the distributions.
double unitDraw(std::mt19937& random) {
    return std::ldexp(static_cast<double>(random()), -32);
}

}  // namespace

TVK7Simulation::TVK7Simulation() : TVK7Simulation(clockSeed()) {}

TVK7Simulation::TVK7Simulation(std::uint32_t seed) : random_(seed) {
    libraryVersion_ = MakeLibraryVersion(0, 7, 2, 2);
}

bool TVK7Simulation::GetSerialNumber(std::uint32_t& scopeSerial, std::uint32_t& generatorSerial) {
    scopeSerial = kSimulatedSerialNumber;
    generatorSerial = kSimulatedSerialNumber;
    return true;
}

bool TVK7Simulation::GetCalibrationDate(TDateTime& scopeDate, TDateTime& generatorDate) {
    scopeDate = Now();
    generatorDate = scopeDate;
    return true;
}

bool TVK7Simulation::GetTriggerInputCount(std::uint16_t& count) {
    count = 2;
    return true;
}

bool TVK7Simulation::GetChannelTriggerLevelCount(std::uint8_t, std::uint32_t& count) {
    count = 2;
    return true;
}

bool TVK7Simulation::SetResolution(std::uint8_t& bits) {
    resolution_ = bits;
    return true;
}

bool TVK7Simulation::GetResolution(std::uint8_t& bits) {
    bits = resolution_;
    return true;
}

bool TVK7Simulation::SetSampleFrequency(double& hertz) {
    sampleFrequency_ = hertz;
    return true;
}

bool TVK7Simulation::IsDataReady(bool& ready) {
    ready = true;
    return true;
}

bool TVK7Simulation::GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) {
    const auto start = std::chrono::steady_clock::now();
    count = std::min<std::uint64_t>({count, channel0.size(), channel1.size()});
    const double samplesPerPeriod = sampleFrequency_ / frequency_;
    // Without a generator frequency (or sampling) there is no sine to see.
    const bool hasSignal = std::isfinite(samplesPerPeriod) && samplesPerPeriod > 0;
    const double source = amplitude_ * sourceGain_ * 0.5;
    const double receiver = amplitude_ * receiverGain_ * 0.5;
    for (std::uint64_t i = 0; i < count; ++i) {
        double theta = 0.0;
        if (hasSignal) {
            const double x = static_cast<double>(i);
            // Reduced to one period first, so the angle stays exact in long records.
            theta = (x - std::trunc(x / samplesPerPeriod) * samplesPerPeriod) * 2 * std::numbers::pi /
                    samplesPerPeriod;
        }
        channel1[i] = hasSignal ? static_cast<float>(source * std::sin(theta + sourcePhase_)) : 0.0f;
        channel0[i] = hasSignal ? static_cast<float>(receiver * std::sin(theta + receiverPhase_)) : 0.0f;
    }
    synthesisNanoseconds_ +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return true;
}

double TVK7Simulation::GetSynthesisSeconds() const {
    return static_cast<double>(synthesisNanoseconds_.load()) * 1e-9;
}

bool TVK7Simulation::SetAmplitude(double& volts) {
    amplitude_ = volts;
    sourceGain_ = 1.0;
    sourcePhase_ = 0.0;
    receiverGain_ = 0.01 * unitDraw(random_) + 0.001;
    receiverPhase_ = -0.5 * unitDraw(random_);
    return true;
}

bool TVK7Simulation::GetAmplitude(double& volts) {
    volts = amplitude_;
    return true;
}

bool TVK7Simulation::SetFrequency(double& hertz) {
    frequency_ = hertz;
    return true;
}
