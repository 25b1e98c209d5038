/*
 * Presents a stream-only oscilloscope as one that also has block mode. Construction copies the
 * device identity, lets the caller's describe fill the wrapper's capabilities and then subscribes
 * to the removal and events of the inner oscilloscope; destruction undoes both. Requests go
 * straight to inner_, and its events come back through forwardEvent to the wrapper's own
 * listeners. No measurement state is kept here, so results are those of the inner oscilloscope.
 */
#include "passthroughblockmode.h"

#include "hardware/oscilloscopesettings.h"

namespace Marlix::Fakes {

namespace {
constexpr std::uint32_t kBlockModeBit = 1u << kMeasureModeBlock;
}

PassThroughBlockMode::PassThroughBlockMode(
    const ObjectRef<AbstractHardwareOscilloscope>& streamOnly,
    const std::function<void(PassThroughBlockMode&)>& describe)
    : AbstractHardwareOscilloscope(static_cast<std::uint16_t>(streamOnly->getOscilloscopeInfo().channels.size())),
      inner_(streamOnly) {
    // Gives the wrapper the same product id, so a check such as isVK1OrVK2Hardware answers alike
    // for both.
    deviceInfo() = inner_->getDeviceInfo();
    describe(*this);
    // Must follow describe, which writes the modes itself: wrapInVirtualBlockMode passes 0 there.
    // A mask with just the stream bit ends up with stream and block.
    oscilloscopeInfo().measureModes = inner_->getOscilloscopeInfo().measureModes | kBlockModeBit;
    followRemovalOf(*inner_);
    // Comes last, so that no event is forwarded before the capabilities are in place.
    inner_->addListener(HardwareListener{&PassThroughBlockMode::forwardEvent, this});
}

PassThroughBlockMode::~PassThroughBlockMode() {
    // Names the same function and object as the registration did. inner_ is still valid here,
    // since members are destroyed after the destructor body.
    inner_->removeListener(HardwareListener{&PassThroughBlockMode::forwardEvent, this});
    stopFollowingRemovalOf(*inner_);
}

// A static function, so the wrapper arrives as self. The sender is dropped, because the event is
// raised anew as the wrapper's own.
void PassThroughBlockMode::forwardEvent(void* self, AbstractHardware* /*sender*/, std::uint32_t eventId,
                                        std::uint32_t value) {
    static_cast<PassThroughBlockMode*>(self)->notifyListeners(eventId, value);
}

bool PassThroughBlockMode::isTimeOutTriggered() { return inner_->isTimeOutTriggered(); }
bool PassThroughBlockMode::isForceTriggered() { return inner_->isForceTriggered(); }
bool PassThroughBlockMode::isChannelTriggered(std::uint16_t channel) { return inner_->isChannelTriggered(channel); }
bool PassThroughBlockMode::isTriggerInputTriggered(std::uint32_t inputId) {
    return inner_->isTriggerInputTriggered(inputId);
}
// The settings are not translated, so a block measurement reaches the inner oscilloscope as a
// block measurement.
bool PassThroughBlockMode::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    return inner_->start(settings, prepareOnly);
}
bool PassThroughBlockMode::stop() { return inner_->stop(); }
bool PassThroughBlockMode::forceTrigger() { return inner_->forceTrigger(); }
// The inner oscilloscope gets the caller's own buffers, with no copy in between.
std::uint32_t PassThroughBlockMode::getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                                            std::uint32_t count) {
    return inner_->getData(buffers, bufferCount, start, count);
}
const Common::Buffer<MlTriState_t>& PassThroughBlockMode::getConnectionTestData() {
    return inner_->getConnectionTestData();
}
std::uint32_t PassThroughBlockMode::getCompletedSegmentCount() { return inner_->getCompletedSegmentCount(); }
std::uint64_t PassThroughBlockMode::getValidPreSampleCount() { return inner_->getValidPreSampleCount(); }
std::uint64_t PassThroughBlockMode::getDataRawValueMin(std::uint16_t channel) {
    return inner_->getDataRawValueMin(channel);
}
std::uint64_t PassThroughBlockMode::getDataRawValueZero(std::uint16_t channel) {
    return inner_->getDataRawValueZero(channel);
}
std::uint64_t PassThroughBlockMode::getDataRawValueMax(std::uint16_t channel) {
    return inner_->getDataRawValueMax(channel);
}
bool PassThroughBlockMode::isRangeMaxReachable(std::uint16_t channel) { return inner_->isRangeMaxReachable(channel); }
std::uint32_t PassThroughBlockMode::getDataRawType(std::uint16_t channel) { return inner_->getDataRawType(channel); }
// Switches the inner channel; a later safe ground error returns through forwardEvent with its
// value unchanged.
bool PassThroughBlockMode::setSafeGroundEnabled(std::uint16_t channel, bool enabled) {
    return inner_->setSafeGroundEnabled(channel, enabled);
}
bool PassThroughBlockMode::setSafeGroundThreshold(std::uint16_t channel, double threshold) {
    return inner_->setSafeGroundThreshold(channel, threshold);
}
std::uint64_t PassThroughBlockMode::getSampleMemorySize() { return inner_->getSampleMemorySize(); }
std::uint64_t PassThroughBlockMode::getTriggerPosition() { return inner_->getTriggerPosition(); }
// Stored by the inner oscilloscope alone, so getTriggerPosition has no second copy to keep in
// step.
void PassThroughBlockMode::setTriggerPosition(std::uint64_t position) { inner_->setTriggerPosition(position); }
bool PassThroughBlockMode::isCombiTriggered() { return inner_->isCombiTriggered(); }

}  // namespace Marlix::Fakes
