#include "emulator/analoguepath.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace Marlix::Emulator {

AnaloguePath::AnaloguePath(Circuit circuit) : circuit_(std::move(circuit)) {
    std::string error;
    if (!circuitStateSpace(circuit_, 50.0, 0.0, error))
        throw std::invalid_argument(error);
}

namespace {

// The circuit's system behind the drive's source; throws std::invalid_argument for a drive it cannot take.
StateSpace systemFor(const Circuit& circuit, const GeneratorDrive& drive) {
    if (drive.levels.empty() || !(drive.sampleRate > 0.0) || !std::isfinite(drive.sampleRate) ||
        !(drive.sourceOhms > 0.0) || !(drive.lowPassHz >= 0.0) || !std::isfinite(drive.lowPassHz))
        throw std::invalid_argument("a generator drive needs levels, a sample rate and a source impedance");
    std::string error;
    auto system = circuitStateSpace(circuit, drive.sourceOhms, drive.lowPassHz, error);
    if (!system)
        throw std::invalid_argument(error);
    return std::move(*system);
}

}  // namespace

void AnaloguePath::setDrive(GeneratorDrive drive) {
    systemFor(circuit_, drive);  // refused now rather than when voltages are asked
    followDrive([drive = std::move(drive)] { return drive; });
}

void AnaloguePath::followDrive(std::function<GeneratorDrive()> drive) {
    {
        std::lock_guard lock(mutex_);
        pending_.swap(drive);
    }
    // The replaced drive, possibly large, is freed here, outside the lock.
}

std::shared_ptr<const PeriodicResponse> AnaloguePath::response() const {
    // Freed after the lock, where it is replaced.
    std::shared_ptr<const PeriodicResponse> replaced;
    // Whoever asks first works it out; the others wait for it rather than repeat it. Should the
    // drive have no steady state, every later question says so too.
    std::lock_guard lock(mutex_);
    if (pending_) {
        GeneratorDrive drive = pending_();
        const StateSpace system = systemFor(circuit_, drive);
        replaced = response_;
        // A generator set again as it was, or starting its memory over, plays the same steady state.
        if (!drive.connected)
            response_ = nullptr;
        else if (response_ && response_->plays(drive))
            response_ = std::make_shared<const PeriodicResponse>(*response_, drive.startTime, drive.endTime);
        else
            response_ = std::make_shared<const PeriodicResponse>(system, std::move(drive));
        pending_ = nullptr;
    }
    return response_;
}

std::function<double(int64_t)> AnaloguePath::sampler(uint8_t channel, double origin, double sampleFrequency) const {
    auto response = this->response();
    if (!response)
        return [](int64_t) { return 0.0; };
    return [response = std::move(response), channel, origin, sampleFrequency](int64_t sample) {
        return response->sampleAt(origin + static_cast<double>(sample) / sampleFrequency)[channel];
    };
}

InputVoltages AnaloguePath::voltagesAt(double seconds) const {
    const auto response = this->response();
    return response ? response->at(seconds) : InputVoltages{};
}

std::vector<InputVoltages> AnaloguePath::voltagesAt(std::span<const double> seconds) const {
    const auto response = this->response();
    std::vector<InputVoltages> voltages;
    voltages.reserve(seconds.size());
    for (const double t : seconds)
        voltages.push_back(response ? response->at(t) : InputVoltages{});
    return voltages;
}

std::optional<InputVoltages> AnaloguePath::steadyVoltages() const {
    if (response())
        return std::nullopt;
    return InputVoltages{};
}

InputSource::InputSource(std::shared_ptr<const AnaloguePath> path, uint8_t channel)
    : path_(std::move(path)), channel_(channel) {
    if (!path_ || channel_ > kSourceInput)
        throw std::invalid_argument("an input source needs a path and a channel of it");
}

void InputSource::setOrigin(double seconds) {
    origin_.store(seconds);
}

double InputSource::valueAt(uint64_t sample, double sampleFrequency) const {
    return voltsAt(static_cast<int64_t>(sample), sampleFrequency);
}

double InputSource::voltsAt(int64_t sample, double sampleFrequency) const {
    return path_->voltagesAt(origin_.load() + static_cast<double>(sample) / sampleFrequency)[channel_];
}

std::function<double(int64_t)> InputSource::pinned(double sampleFrequency) const {
    return path_->sampler(channel_, origin_.load(), sampleFrequency);
}

std::optional<double> InputSource::steadyVolts() const {
    if (const auto voltages = path_->steadyVoltages())
        return (*voltages)[channel_];
    return std::nullopt;
}

}  // namespace Marlix::Emulator
