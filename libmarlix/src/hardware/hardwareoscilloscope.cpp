/*
 * Supplies what oscilloscope models share: the info with its channel records, the events sent to
 * listeners, the ownership of a member by a combined instrument, and default answers for optional
 * features. A model overrides the features it has; the defaults here report false, zero or no
 * data, or throw. Combination ownership has its own mutex, under which the last taker wins and an
 * earlier owner's reset is skipped.
 */
#include "hardware/hardwareoscilloscope.h"

#include <stdexcept>
#include <vector>

namespace Marlix {

bool RawSampleSink::takeWords(std::uint16_t channel, std::uint64_t first, const void* words,
                              const Common::WordCodes& codes, std::uint32_t count) {
    // The codes are decoded into a buffer of their own first, so a refused type returns before
    // take has seen anything.
    std::vector<std::uint16_t> decoded(count);
    if (!Common::decodeWordCodes(words, codes, decoded.data(), count))
        return false;
    take(channel, first, decoded.data(), count);
    return true;
}

AbstractHardwareOscilloscope::AbstractHardwareOscilloscope(std::uint16_t channelCount) {
    // Installed while the info is still empty, as it gets the address. getOscilloscopeVerify casts
    // without a check, so whatever replaces this object must be of the same base type, which the
    // protected installVerify enforces.
    installVerify(new AbstractHardwareOscilloscopeVerify(&info_));
    info_.channels.reserve(channelCount);
    for (std::uint16_t i = 0; i < channelCount; ++i) {
        info_.channels.push_back(std::make_unique<OscilloscopeChannelInfo>());
    }
}

AbstractHardwareOscilloscope::~AbstractHardwareOscilloscope() = default;

void AbstractHardwareOscilloscope::notifyDataReady() {
    notifyListeners(kHardwareEventDataReady, 0);
}

void AbstractHardwareOscilloscope::notifyDataOverflow() {
    notifyListeners(kHardwareEventDataOverflow, 0);
}

void AbstractHardwareOscilloscope::notifyTriggered() {
    notifyListeners(kHardwareEventTriggered, 0);
}

void AbstractHardwareOscilloscope::notifySafeGroundError(std::uint16_t channel) {
    notifyListeners(kHardwareEventSafeGroundError, channel);
}

// Replaces an earlier owner without asking. If A takes the member and then B does, A's later
// release finds B here and changes nothing.
void AbstractHardwareOscilloscope::takeForCombination(const AbstractHardwareOscilloscope* owner) {
    std::lock_guard lock(combinationOwnerMutex_);
    combinationOwner_ = owner;
}

void AbstractHardwareOscilloscope::whileCombinedBy(const AbstractHardwareOscilloscope* owner,
                                                   const std::function<void()>& reset) {
    std::lock_guard lock(combinationOwnerMutex_);
    if (combinationOwner_ == owner)
        reset();
}

void AbstractHardwareOscilloscope::releaseFromCombination(const AbstractHardwareOscilloscope* owner,
                                                          const std::function<void()>& reset) {
    // The lock is held while reset runs, so reset must not call any of the three ownership methods
    // on the same member: std::mutex is not recursive.
    std::lock_guard lock(combinationOwnerMutex_);
    if (combinationOwner_ != owner)
        return;
    reset();
    combinationOwner_ = nullptr;
}

bool AbstractHardwareOscilloscope::takesStart(const OscilloscopeSettings&) {
    return true;
}

void AbstractHardwareOscilloscope::deviceOperation(OscilloscopeSettings*) {
    throw std::runtime_error("Not supported");
}

bool AbstractHardwareOscilloscope::isTimeOutTriggered() {
    return false;
}

bool AbstractHardwareOscilloscope::isForceTriggered() {
    return false;
}

bool AbstractHardwareOscilloscope::isChannelTriggered(std::uint16_t) {
    return false;
}

bool AbstractHardwareOscilloscope::isTriggerInputTriggered(std::uint32_t) {
    return false;
}

const Common::Buffer<MlTriState_t>& AbstractHardwareOscilloscope::getConnectionTestData() {
    // Static because a reference is returned; the one empty buffer serves all instruments without
    // a connection test.
    static const Common::Buffer<MlTriState_t> none;
    return none;
}

std::optional<std::uint32_t> AbstractHardwareOscilloscope::getDataInPieces(const std::vector<bool>&, std::uint32_t,
                                                                            std::uint32_t, RawSampleSink&) {
    // An empty optional differs from 0: it tells the caller to use getData, while 0 would be a
    // fetch without samples.
    return std::nullopt;
}

std::uint32_t AbstractHardwareOscilloscope::getCompletedSegmentCount() {
    return 0;
}

bool AbstractHardwareOscilloscope::setSafeGroundEnabled(std::uint16_t, bool) {
    return false;
}

bool AbstractHardwareOscilloscope::setSafeGroundThreshold(std::uint16_t, double) {
    return false;
}

void AbstractHardwareOscilloscope::setCombiMode(bool combiMode) {
    combiMode_ = combiMode;
}

void AbstractHardwareOscilloscope::setCombiSync(bool combiSync) {
    combiSync_ = combiSync;
}

bool AbstractHardwareOscilloscope::isCombiTriggered() {
    return false;
}

}  // namespace Marlix
