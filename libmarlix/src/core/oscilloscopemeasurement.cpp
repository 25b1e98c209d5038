// The oscilloscope's measurements: starts, stop, forced triggers, the software trigger time-out and
// the hardware's notifications.
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"

namespace Marlix {

namespace {

// What a pending time-out was armed for.
struct TriggerTimeOutTarget {
    Oscilloscope* scope;
    std::uint64_t measurement;
};

// The target is a base so that it exists before the callback's thread starts. The callback holds
// the oscilloscope only for the call and skips the call once it has died.
class TriggerTimeOutCallback : private TriggerTimeOutTarget, public DelayedCallback {
  public:
    TriggerTimeOutCallback(Oscilloscope& scope, std::uint64_t measurement, double delaySeconds)
        : TriggerTimeOutTarget{&scope, measurement},
          DelayedCallback(&Oscilloscope::triggerTimeOutCallback, static_cast<TriggerTimeOutTarget*>(this),
                          WeakLink(&scope), delaySeconds) {}
};

// Pre-samples, the trigger delay and the hold-off exist only in block mode. Left from a block
// set-up, they asked the instrument for stream records of fewer samples than the record length, or
// of none, and the start failed.
OscilloscopeSettings withoutBlockTiming(OscilloscopeSettings block) {
    block.preSampleRatio = 0.0;
    block.triggerDelay = 0.0;
    block.triggerHoldOffCount = 0;
    return block;
}

}  // namespace

bool Oscilloscope::anyChannelEnabled() const {
    return std::any_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->getEnabled(); });
}

void Oscilloscope::checkStartable(bool connectionTest, bool anyChannel) const {
    if (connectionTest && !hasConnectionTest()) {
        throw ENoConnectionTestSupport();
    }
    if (isRunning()) {
        throw EMeasurementRunning();
    }
    if (!anyChannel) {
        throw ENoActiveChannels();
    }
}

void Oscilloscope::startMeasurement() {
    checkStartable(false, anyChannelEnabled());
    settings_.connectionTest = false;
    startHardware(settings_);
    if (softwareTimeOutArmed_ && settings_.measureMode == kMeasureModeBlock) {
        armTriggerTimeOut();
    }
}

void Oscilloscope::startConnectionTest() {
    checkStartable(true, anyChannelEnabled());
    settings_.connectionTest = true;
    startHardware(settings_);
}

void Oscilloscope::startConnectionTestFor(const std::vector<bool>& channels) {
    checkStartable(true, std::any_of(channels.begin(), channels.end(), [](bool bit) { return bit; }));
    settings_.connectionTest = true;
    // The hardware keeps nothing that points into the block, so the copy goes when the start returns.
    OscilloscopeSettings block = settings_;
    std::vector<OscilloscopeChannelSettings> records;
    records.reserve(channels_.size());
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        records.push_back(*settings_.channelSettings[i]);
        records.back().enabled = i < channels.size() && channels[i] && channels_[i]->hasConnectionTest();
        block.channelSettings[i] = &records.back();
    }
    startHardware(block);
}

void Oscilloscope::startHardware(const OscilloscopeSettings& block) {
    std::optional<OscilloscopeSettings> stream;
    if (block.measureMode != kMeasureModeBlock) {
        stream = withoutBlockTiming(block);
    }
    const OscilloscopeSettings& started = stream ? *stream : block;
    // Refused before anything is reset, a start leaves the last record to be fetched.
    if (!hardware_->takesStart(started)) {
        throw std::runtime_error("Hardware start failed");
    }
    // A time-out still pending belongs to an earlier measurement.
    releaseTriggerTimeOut();
    measurementNumber_.fetch_add(1);
    { std::lock_guard pass(timeOutForceMutex_); }

    state_.reset();
    snapshot_.measureMode = block.measureMode;
    snapshot_.connectionTest = block.connectionTest;
    snapshot_.recordLength = block.recordLength;
    snapshot_.segmentCount = block.segmentCount;
    snapshot_.preSampleRatio = block.preSampleRatio;
    snapshot_.triggerTimeOut = block.triggerTimeOut;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        channels_[i]->takeSnapshot(*block.channelSettings[i]);
    }
    state_.setFlags(MSF_RUNNING);
    try {
        if (!hardware_->start(&started, false)) {
            throw std::runtime_error("Hardware start failed");
        }
    } catch (...) {
        state_.clearFlags(MSF_RUNNING);
        throw;
    }
}

void Oscilloscope::armTriggerTimeOut() {
    ObjectRef<DelayedCallback> armed(
        new TriggerTimeOutCallback(*this, measurementNumber_.load(), softwareTimeOut_));
    timeOutCallback_.exchange(std::move(armed));
}

// Releasing cancels the callback; from its own thread it only marks it cancelled.
void Oscilloscope::releaseTriggerTimeOut() {
    timeOutCallback_.exchange(nullptr);
}

void Oscilloscope::triggerTimeOutCallback(void* data) {
    const TriggerTimeOutTarget target = *static_cast<TriggerTimeOutTarget*>(data);
    Oscilloscope& scope = *target.scope;
    std::lock_guard lock(scope.timeOutForceMutex_);
    if (scope.measurementNumber_.load() == target.measurement) {
        scope.forceTrigger();
    }
}

bool Oscilloscope::stop() {
    if (!isRunning() || !hardware_->stop()) {
        return false;
    }
    std::uint32_t completed = 0;
    if (snapshot_.measureMode == kMeasureModeBlock && snapshot_.segmentCount >= 2) {
        completed = hardware_->getCompletedSegmentCount();
    }
    state_.completeWhileRunning(completed, false);
    releaseTriggerTimeOut();
    return true;
}

bool Oscilloscope::forceTrigger() {
    const MeasurementState::Word word = state_.load();
    if (!word.has(MSF_RUNNING) || word.has(MSF_TRIGGERED) || snapshot_.triggerTimeOut == 0.0 ||
        snapshot_.measureMode != kMeasureModeBlock) {
        return false;
    }
    return hardware_->forceTrigger();
}

bool Oscilloscope::isTimeOutTriggered() const {
    return isTriggered() && hardware_->isTimeOutTriggered();
}

bool Oscilloscope::isForceTriggered() const {
    return isTriggered() && hardware_->isForceTriggered();
}

std::uint64_t Oscilloscope::getValidPreSampleCount() const {
    return hardware_->getValidPreSampleCount();
}

void Oscilloscope::onHardwareEvent(AbstractHardware* hardware, uint32_t eventId, uint32_t value) {
    if (secondaryOpen_) {
        return;
    }
    switch (eventId) {
        case kHardwareEventDataReady:
            onDataReady();
            return;
        case kHardwareEventDataOverflow:
            if (state_.setOnceWhileRunning(MSF_DATA_OVERFLOW)) {
                AbstractDevice::onHardwareEvent(hardware, eventId, value);
            }
            return;
        case kHardwareEventTriggered:
            if (state_.setOnceWhileRunning(MSF_TRIGGERED)) {
                AbstractDevice::onHardwareEvent(hardware, eventId, value);
            }
            return;
        case kHardwareEventSafeGroundError:
            if (value < channels_.size()) {
                channels_[value]->onSafeGroundError();
            }
            break;
        default:
            break;
    }
    AbstractDevice::onHardwareEvent(hardware, eventId, value);
}

void Oscilloscope::onDataReady() {
    if (!completeDataReady()) {
        return;
    }
    releaseTriggerTimeOut();
    raiseEvent(snapshot_.connectionTest ? EVENT_SCP_CONNECTION_TEST_COMPLETED : EVENT_SCP_DATA_READY, 0);
}

// False when the notification does not fit the state.
bool Oscilloscope::completeDataReady() {
    if (snapshot_.connectionTest) {
        return state_.completeConnectionTestWhileRunning();
    }
    switch (snapshot_.measureMode) {
        case kMeasureModeBlock: {
            const std::uint32_t segments =
                snapshot_.segmentCount >= 2 ? hardware_->getCompletedSegmentCount() : 1;
            return state_.completeWhileRunning(segments, false);
        }
        case kMeasureModeStream:
            return state_.completeWhileRunning(1, true);
        default:
            return false;
    }
}

}  // namespace Marlix
