/*
 * Works out input voltages from a staircase drive or a sine source, as late as it can for a drive.
 * followDrive only stores a function; response() calls it under the mutex on the first question,
 * then builds or reuses a PeriodicResponse and keeps it. A sine is worked out at once in setSource
 * and goes before any drive while sine_ is set. Readers hold results by shared pointer, so a
 * sampler keeps its drive after a newer one is set. InputSource ties one channel of a path to an
 * origin and turns sample numbers into seconds.
 */
#include "emulator/analoguepath.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "emulator/sparebuffer.h"

namespace Marlix::Emulator {

// A trial with 50 ohms and no low-pass; its result is dropped, and only its error matters.
AnaloguePath::AnaloguePath(Circuit circuit) : circuit_(std::move(circuit)) {
    std::string error;
    if (!circuitStateSpace(circuit_, 50.0, 0.0, error))
        throw std::invalid_argument(error);
}

namespace {

// The circuit's system behind the drive's source; throws std::invalid_argument for a drive it cannot take.
StateSpace systemFor(const Circuit& circuit, const GeneratorDrive& drive) {
    // The negated comparisons refuse NaN as well, for which every ordering test is false. A
    // lowPassHz of 0 is accepted.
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
    // The closure owns the levels and returns a copy of the drive when response() calls it.
    followDrive([drive = std::move(drive)] { return drive; });
}

// The old function and the old sine are swapped into variables that outlive the lock's scope.
// response_ is left alone, so that response() can compare the new drive with it.
void AnaloguePath::followDrive(std::function<GeneratorDrive()> drive) {
    std::shared_ptr<const SineResponse> sine;
    {
        std::lock_guard lock(mutex_);
        pending_.swap(drive);
        // Without this the new drive would stay hidden, as response() returns a sine before it
        // looks at pending_.
        sine.swap(sine_);
    }
    // The replaced drive, possibly large, is freed here, outside the lock.
}

void AnaloguePath::shareWork(ShareParts share) {
    std::lock_guard lock(mutex_);
    share_.swap(share);
}

void AnaloguePath::setSource(const ScenarioSource& source) {
    if (const auto fault = sourceFault(source))
        throw std::invalid_argument(*fault);
    // Every other wave becomes a staircase and takes the lazy path of a drive.
    if (source.wave != ScenarioSource::Wave::Sine) {
        setDrive(staircaseOf(source));
        return;
    }
    // Only the impedance is set, so the default GeneratorDrive must itself pass systemFor's checks
    // for levels and a sample rate.
    GeneratorDrive behind;
    behind.sourceOhms = source.sourceOhms;
    // Built before the lock is taken: a throw leaves the earlier source in effect, and readers
    // need not wait for the work.
    auto sine = std::make_shared<const SineResponse>(systemFor(circuit_, behind), source);
    std::function<GeneratorDrive()> replaced;
    std::shared_ptr<const PeriodicResponse> replacedResponse;
    {
        std::lock_guard lock(mutex_);
        sine_.swap(sine);
        pending_.swap(replaced);
        response_.swap(replacedResponse);
    }
}

// The message counts inputs from 1, so channel 2 is reported as input 3.
void AnaloguePath::checkChannel(uint8_t channel) const {
    if (channel >= circuit_.inputs.size())
        throw std::out_of_range("the circuit has no input " + std::to_string(channel + 1));
}

void AnaloguePath::setCommonMode(uint8_t channel, double volts) {
    checkChannel(channel);
    std::lock_guard lock(mutex_);
    commonModes_[channel] = volts;
}

double AnaloguePath::commonMode(uint8_t channel) const {
    checkChannel(channel);
    std::lock_guard lock(mutex_);
    return commonModes_[channel];
}

InputVoltages AnaloguePath::Response::at(double seconds) const {
    if (sine)
        return sine->at(seconds);
    return staircase ? staircase->at(seconds) : InputVoltages{};
}

AnaloguePath::Response AnaloguePath::response() const {
    // Freed after the lock, where it is replaced.
    std::shared_ptr<const PeriodicResponse> replaced;
    // Whoever asks first works it out; the others wait for it rather than repeat it. Should the
    // drive have no steady state, every later question says so too.
    std::lock_guard lock(mutex_);
    // A sine needs no work here, as setSource has already solved it.
    if (sine_)
        return {nullptr, sine_};
    if (pending_) {
        GeneratorDrive drive = pending_();
        const StateSpace system = systemFor(circuit_, drive);
        replaced = response_;
        // A generator set again as it was, or starting its memory over, plays the same steady state.
        if (!drive.connected)
            response_ = nullptr;
        else if (response_ && response_->plays(drive)) {
            // The same wave keeps the solved steady state and takes only new start and end times.
            // The drive's levels are then not needed, and their buffer goes to the spare ones.
            response_ = std::make_shared<const PeriodicResponse>(*response_, drive.startTime, drive.endTime);
            spareLevels().give(drive.levels);
        } else
            response_ = std::make_shared<const PeriodicResponse>(system, std::move(drive), share_);
        // Cleared last: if anything above throws, the drive stays pending and the next question
        // tries it again.
        pending_ = nullptr;
    }
    return {response_, nullptr};
}

std::function<double(int64_t)> AnaloguePath::sampler(uint8_t channel, double origin, double sampleFrequency) const {
    return runSampler(channel, origin, sampleFrequency).each;
}

// The response is fetched once and held by the returned functions, which therefore take no lock
// per sample. The channel must be one of the circuit's inputs, which InputSource checks in its
// constructor.
PinnedVolts AnaloguePath::runSampler(uint8_t channel, double origin, double sampleFrequency) const {
    auto response = this->response();
    // A sine offers only the single-sample form. With origin 0.5 and 1000 samples a second, sample
    // 250 lies at 0.75 s.
    if (response.sine)
        return {[sine = std::move(response.sine), channel, origin, sampleFrequency](int64_t sample) {
            return sine->at(origin + static_cast<double>(sample) / sampleFrequency)[channel];
        }};
    if (!response.staircase)
        return {[](int64_t) { return 0.0; }};
    return {[staircase = response.staircase, channel, origin, sampleFrequency](int64_t sample) {
                return staircase->sampleOf(origin, sampleFrequency, sample)[channel];
            },
            [staircase = response.staircase, channel, origin, sampleFrequency](int64_t first, std::span<double> out) {
                staircase->samplesOf(origin, sampleFrequency, first, channel, out);
            }};
}

InputVoltages AnaloguePath::voltagesAt(double seconds) const {
    return response().at(seconds);
}

std::vector<InputVoltages> AnaloguePath::voltagesAt(std::span<const double> seconds) const {
    const Response response = this->response();
    std::vector<InputVoltages> voltages;
    voltages.reserve(seconds.size());
    for (const double t : seconds)
        voltages.push_back(response.at(t));
    return voltages;
}

// This may first work out a pending drive, and so throws as response() does. A staircase counts as
// moving even if its levels are all equal, while a path never given a source is steady at 0 V.
std::optional<InputVoltages> AnaloguePath::steadyVoltages() const {
    const Response response = this->response();
    if (response.staircase || response.sine)
        return std::nullopt;
    return InputVoltages{};
}

// The body tests path_ and not path, which has been moved from; the null test must come before
// inputCount().
InputSource::InputSource(std::shared_ptr<const AnaloguePath> path, uint8_t channel)
    : path_(std::move(path)), channel_(channel) {
    if (!path_ || channel_ >= path_->inputCount())
        throw std::invalid_argument("an input source needs a path and a channel of it");
}

// Functions already made by pinned or pinnedRuns keep the origin they were made with.
void InputSource::setOrigin(double seconds) {
    origin_.store(seconds);
}

double InputSource::valueAt(uint64_t sample, double sampleFrequency) const {
    return voltsAt(static_cast<int64_t>(sample), sampleFrequency);
}

// Sample -5 at 1000 samples a second lies 5 ms before the origin. Each call asks the path anew, so
// neighbouring samples can fall under different drives; pinned avoids that.
double InputSource::voltsAt(int64_t sample, double sampleFrequency) const {
    return path_->voltagesAt(origin_.load() + static_cast<double>(sample) / sampleFrequency)[channel_];
}

std::function<double(int64_t)> InputSource::pinned(double sampleFrequency) const {
    return path_->sampler(channel_, origin_.load(), sampleFrequency);
}

PinnedVolts InputSource::pinnedRuns(double sampleFrequency) const {
    return path_->runSampler(channel_, origin_.load(), sampleFrequency);
}

std::optional<double> InputSource::steadyVolts() const {
    if (const auto voltages = path_->steadyVoltages())
        return (*voltages)[channel_];
    return std::nullopt;
}

}  // namespace Marlix::Emulator
