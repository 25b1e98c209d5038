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

constexpr std::uint64_t kPhasorBlock = 256;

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
    count = std::min<std::uint64_t>({count, channel0.size(), channel1.size()});
    const double samplesPerPeriod = sampleFrequency_ / frequency_;
    // Without a generator frequency (or sampling) there is no sine to see.
    if (!(std::isfinite(samplesPerPeriod) && samplesPerPeriod > 0)) {
        std::fill_n(channel0.begin(), count, 0.0f);
        std::fill_n(channel1.begin(), count, 0.0f);
        return true;
    }
    // sin(θ + φ) = sin θ · cos φ + cos θ · sin φ: one phasor e^(jθ) serves both channels.
    const double source = amplitude_ * sourceGain_ * 0.5;
    const double receiver = amplitude_ * receiverGain_ * 0.5;
    const double sourceSin = source * std::cos(sourcePhase_);
    const double sourceCos = source * std::sin(sourcePhase_);
    const double receiverSin = receiver * std::cos(receiverPhase_);
    const double receiverCos = receiver * std::sin(receiverPhase_);
    const double stepAngle = 2 * std::numbers::pi / samplesPerPeriod;
    const double stepCos = std::cos(stepAngle);
    const double stepSin = std::sin(stepAngle);
    for (std::uint64_t start = 0; start < count; start += kPhasorBlock) {
        // Set exactly at each block start, the angle reduced to one period first, so that
        // rounding cannot build up over long records.
        const double x = static_cast<double>(start);
        const double theta =
            (x - std::trunc(x / samplesPerPeriod) * samplesPerPeriod) * 2 * std::numbers::pi / samplesPerPeriod;
        double c = std::cos(theta);
        double s = std::sin(theta);
        const std::uint64_t end = std::min<std::uint64_t>(count, start + kPhasorBlock);
        for (std::uint64_t i = start; i < end; ++i) {
            channel1[i] = static_cast<float>(s * sourceSin + c * sourceCos);
            channel0[i] = static_cast<float>(s * receiverSin + c * receiverCos);
            const double nextC = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = nextC;
        }
    }
    return true;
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
