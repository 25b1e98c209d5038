/*
 * Holds one input channel's settings and keeps its range, trigger levels, trigger condition and
 * trigger times consistent as each of them changes. Setters check a request against the channel's
 * description or the owner's verifier, store it, then repair whatever depends on it. Every change
 * of coupling or range ends in applyRange, which runs with measuredMutex_ held and updates
 * coupling, range index and rangeValue_ together. Trigger levels are stored as fractions of the
 * range, so applyRange rescales them in absolute mode, and fitRange enlarges the range when auto
 * ranging has to make room for them. Questions about the hardware's state and availability are
 * passed on to the owner.
 */
#include "core/oscilloscopechannel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/numberutils.h"
#include "core/oscilloscope.h"
#include "hardware/verifyclamp.h"

namespace Marlix {

namespace {

// Indexed by trigger kind: how many entries of triggerLevels and triggerHystereses that kind uses.
// requiredRange switches on the same kind numbers, so a change here has to be matched there.
constexpr std::uint32_t kLevelCounts[kTriggerKindCount] = {1, 1, 2, 2, 1, 2, 2, 1, 1, 2, 2, 2, 2};
constexpr std::uint32_t kHysteresisCounts[kTriggerKindCount] = {1, 1, 0, 0, 2, 2, 2, 1, 1, 0, 1, 1, 2};
// Indexed by trigger condition rather than by kind: how many trigger times the condition takes.
constexpr std::uint32_t kTimeCounts[kTriggerConditionCount] = {0, 1, 1, 2, 2};
constexpr std::uint32_t kLevelModes = 3;
constexpr double kProbeLimit = 1e6;
// Auto ranging moves up once a sample passes 95 % of the span; the trigger band stays below that.
constexpr double kTriggerBandShare = 0.95;

// An object with static lifetime, because getRangesFor returns a reference to it when a coupling
// has no list.
const std::vector<double> kNoRanges;

bool sameCouplingGroup(std::uint32_t a, std::uint32_t b) {
    return a / 2 == b / 2 && a < 4 && b < 4;  // {0, 1} and {2, 3}
}

// The flag is a plain bool inside the settings, yet a safe ground event can clear it while a
// setter is working on it. Both go through this wrapper; a plain access at the same time would be
// a data race. The assertion makes sure that an ordinarily aligned bool will do.
std::atomic_ref<bool> atomicFlag(bool& flag) {
    static_assert(std::atomic_ref<bool>::required_alignment == alignof(bool));
    return std::atomic_ref<bool>(flag);
}

}  // namespace

OscilloscopeChannel::OscilloscopeChannel(Oscilloscope& owner, std::uint16_t index,
                                         const OscilloscopeChannelInfo& description,
                                         OscilloscopeChannelSettings& settings)
    : AbstractChannel(index), owner_(owner), description_(description), settings_(settings) {
    // applyRange scales levels from the old range to the new one, so rangeValue_ must match the
    // stored index before the first change. An index outside a non-empty range list throws here,
    // from vector::at.
    rangeValue_ = getRange();
}

void OscilloscopeChannel::setEnabled(bool enabled) {
    if (enabled != settings_.enabled) {
        // Stored first, so that the owner's recalculation already sees the new state. An unchanged
        // value skips that work altogether.
        storeSetting(settings_.enabled, enabled);
        owner_.reapplyAfterChannelChange();
    }
}

void OscilloscopeChannel::setCoupling(std::uint32_t coupling) {
    if (coupling >= kCouplingCount || !Common::hasBit(description_.couplings, coupling)) {
        return;
    }
    const std::lock_guard lock(measuredMutex_);
    const std::uint32_t old = settings_.coupling;
    if (coupling == old) {
        return;
    }
    // Within a group the range value stays; otherwise the new coupling starts on its largest range.
    // Either way the index may stay while the value it stands for changes, so the range is always
    // applied anew.
    const std::vector<double>& ranges = getRangesFor(coupling);
    // Index 2 may mean another value in the new coupling's list, so within a group the old value
    // is looked up again instead of the index being carried over. An empty list gives index 0,
    // which rangeAt turns into a range of 0.
    applyRange(coupling, sameCouplingGroup(old, coupling)
                             ? indexOfRange(ranges, rangeValue_)
                             : static_cast<std::uint32_t>(ranges.empty() ? 0 : ranges.size() - 1));
}

const std::vector<double>* OscilloscopeChannel::rangeList(std::uint32_t coupling) const {
    if (coupling >= kCouplingCount || !Common::hasBit(description_.couplings, coupling)) {
        return nullptr;
    }
    return description_.ranges[coupling];
}

const std::vector<double>& OscilloscopeChannel::getRangesFor(std::uint32_t coupling) const {
    const std::vector<double>* list = rangeList(coupling);
    return list != nullptr ? *list : kNoRanges;
}

double OscilloscopeChannel::getRange() const {
    const std::lock_guard lock(measuredMutex_);
    return rangeAt(settings_.rangeIndex);
}

// An empty list answers 0.0, which other methods read as "no range". Otherwise the index must be
// valid, since at() throws beyond the end.
double OscilloscopeChannel::rangeAt(std::uint32_t index) const {
    const std::vector<double>& ranges = getRanges();
    return ranges.empty() ? 0.0 : ranges.at(index);
}

std::uint32_t OscilloscopeChannel::getRangeIndex() const {
    const std::lock_guard lock(measuredMutex_);
    return settings_.rangeIndex;
}

// Both values come from one lock, so they belong together. stepAutoRange compares such a pair with
// the current settings to notice a change made in between.
OscilloscopeChannel::RangeSetting OscilloscopeChannel::getRangeSetting() const {
    const std::lock_guard lock(measuredMutex_);
    return {settings_.coupling, settings_.rangeIndex};
}

double OscilloscopeChannel::rangeValue() const {
    const std::lock_guard lock(measuredMutex_);
    return rangeValue_;
}

double OscilloscopeChannel::largestRange() const {
    const std::vector<double>& ranges = getRanges();
    return ranges.empty() ? 0.0 : ranges.back();
}

std::uint32_t OscilloscopeChannel::rangeIndexFor(double value) const {
    return indexOfRange(getRanges(), value);
}

// Picks the first range that is at least the value and falls back to the last one, which relies on
// the list being in ascending order. With ranges 0.2, 0.4 and 0.8, a value of 0.3 gives index 1
// and a value of 5 gives index 2. An empty list would give -1, which is raised to 0.
std::uint32_t OscilloscopeChannel::indexOfRange(const std::vector<double>& ranges, double value) {
    const auto found = std::find_if(ranges.begin(), ranges.end(), [value](double r) { return r >= value; });
    const auto index = found != ranges.end() ? found - ranges.begin() : std::ssize(ranges) - 1;
    return static_cast<std::uint32_t>(std::max<std::ptrdiff_t>(index, 0));
}

void OscilloscopeChannel::setRange(double value, bool switchAutoRangingOff) {
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (!(value > 0) || getRanges().empty()) {
        return;
    }
    const std::lock_guard lock(measuredMutex_);
    // Done before the index is compared: asking for the range already in use still ends auto
    // ranging.
    if (switchAutoRangingOff && isBlockMode()) {
        autoRanging_.store(false, std::memory_order_relaxed);
    }
    const std::uint32_t index = rangeIndexFor(value);
    if (index != settings_.rangeIndex) {
        applyRange(settings_.coupling, index);
    }
}

// Unlike setRange, this leaves auto ranging as it is, and it ignores an index beyond the list
// instead of taking the largest range.
void OscilloscopeChannel::selectRangeIndex(std::uint32_t index) {
    const std::lock_guard lock(measuredMutex_);
    if (index != settings_.rangeIndex && index < getRanges().size()) {
        applyRange(settings_.coupling, index);
    }
}

void OscilloscopeChannel::stepAutoRange(RangeSetting from, std::uint32_t index) {
    const std::lock_guard lock(measuredMutex_);
    // A range or coupling set since the fetch began, or auto ranging switched off, has the last word.
    if (!getAutoRanging() || settings_.coupling != from.coupling || settings_.rangeIndex != from.index) {
        return;
    }
    const std::vector<double>& ranges = getRangesFor(from.coupling);
    // Levels set since the fetch began may need more than the step was judged with.
    if (index >= ranges.size() || (index < from.index && ranges[index] < requiredRange())) {
        return;
    }
    applyRange(from.coupling, index);
}

// The caller holds measuredMutex_ and passes an index that fits the coupling's list. The old
// rangeValue_ is needed for rescaling the levels and is therefore replaced last.
void OscilloscopeChannel::applyRange(std::uint32_t coupling, std::uint32_t index) {
    const std::uint32_t levelCount = getTriggerLevelCount();
    const bool bipolar = Common::hasBit(kBipolarCouplings, coupling);
    // Coupling and index together: a reader never pairs one's new value with the other's old one.
    storeSetting(settings_.coupling, coupling);
    // Has to be stored, like the coupling, before rangeAt is called below, because rangeAt looks
    // the index up in the list of the current coupling.
    storeSetting(settings_.rangeIndex, index);
    const double old = rangeValue_;
    const double range = rangeAt(index);
    // In relative mode the fractions are the user's own values and stay untouched. The tests for
    // positive ranges keep a channel without ranges from dividing by zero or wiping out its
    // levels.
    if (triggerLevelMode_ == kTriggerLevelAbsolute && range != old && range > 0 && old > 0) {
        // Keep every absolute level where it was.
        for (std::uint32_t i = 0; i < 2; ++i) {
            double& level = settings_.triggerLevels[i];
            // A bipolar fraction has its zero at 0.5, so only the distance from there is scaled.
            // Going from range 2 to 4, fraction 0.75 (absolute 1) becomes 2 * 0.25 / 4 + 0.5 =
            // 0.625, which is 1 again on the new range.
            level = bipolar ? old * (level - 0.5) / range + 0.5 : level * old / range;
            // A smaller range can push a level past its edge: absolute 3 on a bipolar range of 4,
            // moved to range 2, gives 1.25 and is cut to 1.0, an absolute 2. A level the current
            // kind doesn't use is left uncut, so its absolute value survives.
            if (i < levelCount) {
                level = std::clamp(level, 0.0, 1.0);
            }
        }
    }
    rangeValue_ = range;
}

bool OscilloscopeChannel::isBipolar() const {
    return Common::hasBit(kBipolarCouplings, getCoupling());
}

double OscilloscopeChannel::getRangeSpan() const {
    const double range = rangeValue();
    return isBipolar() ? 2 * range : range;
}

double OscilloscopeChannel::getRangeMinValue() const {
    return isBipolar() ? -rangeValue() : 0.0;
}

bool OscilloscopeChannel::isBlockMode() const {
    return owner_.getMeasureMode() == kMeasureModeBlock;
}

// The stored flag counts only in block mode. Leaving that mode hides it without clearing it, so it
// takes effect again on return.
bool OscilloscopeChannel::getAutoRanging() const {
    return isBlockMode() && autoRanging_;
}

void OscilloscopeChannel::setAutoRanging(bool autoRanging) {
    if (isBlockMode()) {
        // Under the lock: no step of a fetch that saw it on comes after it is switched off.
        const std::lock_guard lock(measuredMutex_);
        autoRanging_.store(autoRanging, std::memory_order_relaxed);
    }
}

double OscilloscopeChannel::getBandwidth() const {
    return description_.bandwidths.empty()
               ? 0.0
               : description_.bandwidths.at(loadSetting(settings_.bandwidthIndex));
}

void OscilloscopeChannel::setBandwidth(double bandwidth) {
    if (bandwidth > 0 && !description_.bandwidths.empty()) {
        storeSetting(settings_.bandwidthIndex, Common::nearestEntryIndex(description_.bandwidths, bandwidth));
    }
}

void OscilloscopeChannel::setProbeGain(double gain) {
    // Zero and NaN leave the old gain in place. Negative gains are allowed, and an infinite one is
    // clamped to the limit with its sign kept.
    if (gain != 0 && !std::isnan(gain)) {
        probeGain_.store(std::clamp(gain, -kProbeLimit, kProbeLimit), std::memory_order_relaxed);
    }
}

void OscilloscopeChannel::setProbeOffset(double offset) {
    if (!std::isnan(offset)) {
        probeOffset_.store(std::clamp(offset, -kProbeLimit, kProbeLimit), std::memory_order_relaxed);
    }
}

std::uint32_t OscilloscopeChannel::getDataRawType() const {
    return owner_.hardwareOscilloscope().getDataRawType(getIndex());
}

std::uint64_t OscilloscopeChannel::getDataRawValueMin() const {
    return owner_.hardwareOscilloscope().getDataRawValueMin(getIndex());
}

std::uint64_t OscilloscopeChannel::getDataRawValueZero() const {
    return owner_.hardwareOscilloscope().getDataRawValueZero(getIndex());
}

std::uint64_t OscilloscopeChannel::getDataRawValueMax() const {
    return owner_.hardwareOscilloscope().getDataRawValueMax(getIndex());
}

bool OscilloscopeChannel::isRangeMaxReachable() const {
    return owner_.hardwareOscilloscope().isRangeMaxReachable(getIndex());
}

bool OscilloscopeChannel::isAvailable() const {
    return isAvailableFor(owner_.getMeasureMode(), owner_.getSampleFrequency(), owner_.getResolution(),
                          owner_.getChannelEnables());
}

// Takes the settings as arguments, so a combination can be judged without being set first;
// isAvailable passes in the current ones. The trigger's "For" methods work the same way.
bool OscilloscopeChannel::isAvailableFor(std::uint32_t measureMode, double sampleFrequency,
                                         std::uint8_t resolution, const std::vector<bool>& channelEnables) const {
    return owner_.verifier().isChannelAvailable(getIndex(), measureMode, sampleFrequency, resolution,
                                                channelEnables);
}

bool OscilloscopeChannel::safeGroundEnabledFlag() const {
    return atomicFlag(settings_.safeGroundEnabled).load();
}

bool OscilloscopeChannel::getSafeGroundEnabled() const {
    return hasSafeGround() && safeGroundEnabledFlag();
}

void OscilloscopeChannel::setSafeGroundEnabled(bool enabled) {
    if (!hasSafeGround() || enabled == safeGroundEnabledFlag() || owner_.isRunning()) {
        return;
    }
    // Set before the instrument is told: switching safe ground on over a standing error brings
    // the error's event back before the call returns, and that event must have the last word.
    auto flag = atomicFlag(settings_.safeGroundEnabled);
    flag.store(enabled);
    if (!owner_.hardwareOscilloscope().setSafeGroundEnabled(getIndex(), enabled)) {
        bool expected = enabled;
        // Undoes the store only if the flag still holds the value written above. If switching on
        // fails after onSafeGroundError has already cleared the flag, the exchange finds false
        // instead of true and changes nothing.
        flag.compare_exchange_strong(expected, !enabled);
    }
}

void OscilloscopeChannel::onSafeGroundError() {
    atomicFlag(settings_.safeGroundEnabled).store(false);
}

double OscilloscopeChannel::getSafeGroundThresholdMin() const {
    return hasSafeGround() ? description_.safeGroundThresholdMin : 0.0;
}

double OscilloscopeChannel::getSafeGroundThresholdMax() const {
    return hasSafeGround() ? description_.safeGroundThresholdMax : 0.0;
}

double OscilloscopeChannel::getSafeGroundThreshold() const {
    return hasSafeGround() ? loadSetting(settings_.safeGroundThreshold) : 0.0;
}

void OscilloscopeChannel::setSafeGroundThreshold(double threshold) {
    if (!hasSafeGround()) {
        return;
    }
    const double verified = verifySafeGroundThreshold(threshold);
    // The stored threshold follows the instrument: it changes only after the instrument has
    // accepted the verified value. While the oscilloscope is running, the request is dropped.
    if (verified != settings_.safeGroundThreshold && !owner_.isRunning() &&
        owner_.hardwareOscilloscope().setSafeGroundThreshold(getIndex(), verified)) {
        storeSetting(settings_.safeGroundThreshold, verified);
    }
}

double OscilloscopeChannel::verifySafeGroundThreshold(double threshold) const {
    return hasSafeGround() ? owner_.verifier().verifySafeGroundThreshold(getIndex(), threshold) : 0.0;
}

bool OscilloscopeChannel::hasTrigger() const {
    return hasTriggerFor(owner_.getMeasureMode());
}

bool OscilloscopeChannel::hasTriggerFor(std::uint32_t measureMode) const {
    return getTriggerKindsFor(measureMode) != 0;
}

std::uint64_t OscilloscopeChannel::getTriggerKinds() const {
    return getTriggerKindsFor(owner_.getMeasureMode());
}

std::uint64_t OscilloscopeChannel::getTriggerKindsFor(std::uint32_t measureMode) const {
    return owner_.hasTriggerFor(measureMode) ? description_.triggerKinds : 0;
}

// kTriggerKindCount stands for "no kind" when the measure mode has no trigger, so a caller must
// check the result before using it as a table index.
std::uint32_t OscilloscopeChannel::getTriggerKind() const {
    return hasTrigger() ? loadSetting(settings_.triggerKind) : kTriggerKindCount;
}

void OscilloscopeChannel::setTriggerKind(std::uint32_t kind) {
    if (kind < kTriggerKindCount && Common::hasBit(getTriggerKinds(), kind) && kind != settings_.triggerKind) {
        // The order matters. The kind decides which levels count and which conditions are allowed,
        // and the condition in turn decides how many trigger times there are to verify again.
        storeSetting(settings_.triggerKind, kind);
        fitRangeToTriggerLevels();
        fixTriggerCondition();
        reapplyTriggerTimes();
    }
}

bool OscilloscopeChannel::isTriggerAvailable() const {
    return isTriggerAvailableFor(owner_.getMeasureMode(), owner_.getSampleFrequency(), owner_.getResolution(),
                                 owner_.getChannelEnables());
}

bool OscilloscopeChannel::isTriggerAvailableFor(std::uint32_t measureMode, double sampleFrequency,
                                                std::uint8_t resolution,
                                                const std::vector<bool>& channelEnables) const {
    return owner_.verifier().isChannelTriggerAvailable(getIndex(), measureMode, sampleFrequency, resolution,
                                                       channelEnables);
}

bool OscilloscopeChannel::getTriggerEnabled() const {
    return hasTrigger() && loadSetting(settings_.triggerEnabled);
}

void OscilloscopeChannel::setTriggerEnabled(bool enabled) {
    if (hasTrigger() && isTriggerAvailable()) {
        storeSetting(settings_.triggerEnabled, enabled);
        // While the trigger is off, requiredRange answers 0 and levels don't affect the range.
        // Switching it on is when a level set earlier may first need a larger one.
        fitRangeToTriggerLevels();
    }
}

// Works in one direction: it switches the trigger off when the settings rule it out, but doesn't
// switch it back on once they allow it again.
void OscilloscopeChannel::recheckTriggerAvailable() {
    if (hasTrigger() && !isTriggerAvailable()) {
        storeSetting(settings_.triggerEnabled, false);
    }
}

// Freezes the values that belong to a started measurement, so that later changes to range or probe
// don't alter how its data is read. The coupling and range index come from the settings passed in,
// not from settings_, and an index that doesn't fit yields a range of 0.
void OscilloscopeChannel::takeSnapshot(const OscilloscopeChannelSettings& started) {
    const std::vector<double>* ranges = rangeList(started.coupling);
    snapshotAutoRanging_ = autoRanging_;
    snapshotEnabled_ = started.enabled;
    snapshotProbeGain_ = probeGain_;
    snapshotProbeOffset_ = probeOffset_;
    snapshotRangeValue_ =
        ranges != nullptr && started.rangeIndex < ranges->size() ? (*ranges)[started.rangeIndex] : 0.0;
    snapshotRangeMin_ = Common::hasBit(kUnipolarCouplings, started.coupling) ? 0.0 : -snapshotRangeValue_;
    // A negative probe gain turns the range around.
    const double atMin = snapshotProbeOffset_ + snapshotProbeGain_ * snapshotRangeMin_;
    // With a bipolar range of 4, gain -10 and offset 1, atMin is 41 and atMax is -39. Sorting them
    // below gives -39 to 41.
    const double atMax = snapshotProbeOffset_ + snapshotProbeGain_ * snapshotRangeValue_;
    const std::lock_guard lock(measuredMutex_);
    dataValueMin_ = std::min(atMin, atMax);
    dataValueMax_ = std::max(atMin, atMax);
}

double OscilloscopeChannel::getDataValueMin() const {
    const std::lock_guard lock(measuredMutex_);
    return dataValueMin_;
}

double OscilloscopeChannel::getDataValueMax() const {
    const std::lock_guard lock(measuredMutex_);
    return dataValueMax_;
}

bool OscilloscopeChannel::isTriggered() const {
    return owner_.hardwareOscilloscope().isChannelTriggered(getIndex());
}

std::uint32_t OscilloscopeChannel::getTriggerLevelModes() const {
    return hasTrigger() ? kLevelModes : 0;
}

void OscilloscopeChannel::setTriggerLevelMode(std::uint32_t mode) {
    if (Common::hasBit(getTriggerLevelModes(), mode)) {
        triggerLevelMode_.store(mode, std::memory_order_relaxed);
    }
}

std::uint32_t OscilloscopeChannel::getTriggerLevelCount() const {
    const std::uint32_t kind = getTriggerKind();
    return kind < kTriggerKindCount ? kLevelCounts[kind] : 0;
}

std::uint32_t OscilloscopeChannel::getTriggerHysteresisCount() const {
    const std::uint32_t kind = getTriggerKind();
    return kind < kTriggerKindCount ? kHysteresisCounts[kind] : 0;
}

double OscilloscopeChannel::getTriggerLevelMin() const {
    const std::lock_guard lock(measuredMutex_);
    return levelMin(rangeValue_);
}

double OscilloscopeChannel::getTriggerLevelMax() const {
    const std::lock_guard lock(measuredMutex_);
    return levelMax(rangeValue_);
}

// Expects measuredMutex_ to be held by the caller, who passes in rangeValue_; the same goes for
// levelMax.
double OscilloscopeChannel::levelMin(double range) const {
    if (!hasTrigger() || triggerLevelMode_ == kTriggerLevelRelative) {
        return 0.0;
    }
    // Under auto ranging the range follows the level, up to the largest one.
    if (getAutoRanging()) {
        return isBipolar() ? -largestRange() : 0.0;
    }
    return isBipolar() ? -range : 0.0;
}

double OscilloscopeChannel::levelMax(double range) const {
    if (!hasTrigger()) {
        return 0.0;
    }
    if (triggerLevelMode_ == kTriggerLevelRelative) {
        return 1.0;
    }
    return getAutoRanging() ? largestRange() : range;
}

double OscilloscopeChannel::levelToAbsolute(double fraction, double range) const {
    return isBipolar() ? range * (2 * fraction - 1) : range * fraction;
}

double OscilloscopeChannel::getTriggerLevel(std::uint32_t index) const {
    if (index >= getTriggerLevelCount()) {
        return 0.0;
    }
    const std::lock_guard lock(measuredMutex_);
    const double fraction = settings_.triggerLevels[index];
    return triggerLevelMode_ == kTriggerLevelAbsolute ? levelToAbsolute(fraction, rangeValue_) : fraction;
}

void OscilloscopeChannel::setTriggerLevel(std::uint32_t index, double level) {
    if (index >= getTriggerLevelCount() || std::isnan(level)) {
        return;
    }
    // The fraction of the range in effect when it is stored: a step between the two would move an
    // absolute level.
    const std::lock_guard lock(measuredMutex_);
    // Under auto ranging the limits are those of the largest range, so the fraction computed below
    // may lie outside 0 to 1 for now. On a bipolar range of 2, level 6 gives (6 + 2) / 4 = 2.0. If
    // fitRange then moves to range 8, applyRange turns it into 2 * 1.5 / 8 + 0.5 = 0.875, which is
    // 6 again.
    double fraction = clampLowerFirst(level, levelMin(rangeValue_), levelMax(rangeValue_));
    if (triggerLevelMode_ == kTriggerLevelAbsolute) {
        const double minimum = isBipolar() ? -rangeValue_ : 0.0;
        if (rangeValue_ == minimum) {
            return;  // no range, no fraction
        }
        fraction = (fraction - minimum) / (rangeValue_ - minimum);
    }
    settings_.triggerLevels[index] = fraction;
    fitRange();
}

double OscilloscopeChannel::getTriggerHysteresis(std::uint32_t index) const {
    return index < getTriggerHysteresisCount() ? loadSetting(settings_.triggerHystereses[index]) : 0.0;
}

void OscilloscopeChannel::setTriggerHysteresis(std::uint32_t index, double hysteresis) {
    if (index < getTriggerHysteresisCount() && !std::isnan(hysteresis)) {
        // A fraction of the whole span, so on a bipolar range it refers to twice the range value.
        storeSetting(settings_.triggerHystereses[index], std::clamp(hysteresis, 0.0, 1.0));
        fitRangeToTriggerLevels();
    }
}

std::uint32_t OscilloscopeChannel::getTriggerConditions() const {
    return getTriggerConditionsFor(owner_.getMeasureMode(), getTriggerKind());
}

std::uint32_t OscilloscopeChannel::getTriggerConditionsFor(std::uint32_t measureMode, std::uint32_t kind) const {
    if (kind >= kTriggerKindCount || !Common::hasBit(getTriggerKindsFor(measureMode), kind)) {
        return 0;
    }
    return description_.triggerConditions[kind];
}

std::uint32_t OscilloscopeChannel::getTriggerCondition() const {
    return getTriggerConditions() != 0 ? loadSetting(settings_.triggerCondition) : kTriggerConditionNone;
}

void OscilloscopeChannel::setTriggerCondition(std::uint32_t condition) {
    if (condition < kTriggerConditionCount && Common::hasBit(getTriggerConditions(), condition)) {
        storeSetting(settings_.triggerCondition, condition);
    }
}

// Keeps the stored condition if the current kind allows it. If no condition is allowed at all it
// is kept too, and getTriggerCondition answers kTriggerConditionNone meanwhile.
void OscilloscopeChannel::fixTriggerCondition() {
    const std::uint32_t conditions = getTriggerConditions() & ((1u << kTriggerConditionCount) - 1);
    if (conditions != 0 && !Common::hasBit(conditions, settings_.triggerCondition)) {
        storeSetting(settings_.triggerCondition,
                     Common::lowestSetBitBelow(conditions, kTriggerConditionCount));
    }
}

std::uint32_t OscilloscopeChannel::getTriggerTimeCount() const {
    return getTriggerTimeCountFor(owner_.getMeasureMode(), getTriggerKind(), getTriggerCondition());
}

std::uint32_t OscilloscopeChannel::getTriggerTimeCountFor(std::uint32_t measureMode, std::uint32_t kind,
                                                          std::uint32_t condition) const {
    const bool allowed = condition < kTriggerConditionCount &&
                         Common::hasBit(getTriggerConditionsFor(measureMode, kind), condition);
    return allowed ? kTimeCounts[condition] : 0;
}

double OscilloscopeChannel::getTriggerTime(std::uint32_t index) const {
    return index < getTriggerTimeCount() ? loadSetting(settings_.triggerTimes[index]) : 0.0;
}

void OscilloscopeChannel::setTriggerTime(std::uint32_t index, double time) {
    if (index < getTriggerTimeCount()) {
        storeSetting(settings_.triggerTimes[index], verifyTriggerTime(index, time));
    }
}

double OscilloscopeChannel::verifyTriggerTime(std::uint32_t index, double time) const {
    return verifyTriggerTimeFor(index, time, owner_.getMeasureMode(), owner_.getSampleFrequency(),
                                getTriggerKind(), getTriggerCondition());
}

double OscilloscopeChannel::verifyTriggerTimeFor(std::uint32_t index, double time, std::uint32_t measureMode,
                                                 double sampleFrequency, std::uint32_t kind,
                                                 std::uint32_t condition) const {
    if (index >= getTriggerTimeCountFor(measureMode, kind, condition)) {
        return 0.0;
    }
    return owner_.verifier().verifyChannelTriggerTime(getIndex(), index, time, measureMode, sampleFrequency, kind,
                                                      condition);
}

// Sends each stored time through setTriggerTime again, which verifies it against the current
// measure mode, sample frequency, kind and condition.
void OscilloscopeChannel::reapplyTriggerTimes() {
    for (std::uint32_t i = 0; i < getTriggerTimeCount(); ++i) {
        setTriggerTime(i, settings_.triggerTimes[i]);
    }
}

double OscilloscopeChannel::getTriggerRequiredRange() const {
    const std::lock_guard lock(measuredMutex_);
    return requiredRange();
}

// The smallest range that holds the trigger levels together with their hysteresis bands, or 0 if
// they impose none. The caller holds measuredMutex_, since levels and rangeValue_ must belong
// together.
double OscilloscopeChannel::requiredRange() const {
    const std::uint32_t kind = getTriggerKind();
    if (!getAutoRanging() || !getTriggerEnabled() || triggerLevelMode_ != kTriggerLevelAbsolute ||
        kind >= kTriggerKindCount) {
        return 0.0;
    }
    const std::uint32_t levels = getTriggerLevelCount();
    // A level the kind doesn't use counts as 0, as does an unused hysteresis, so neither can
    // enlarge the result.
    const auto level = [&](std::uint32_t i) {
        return i < levels ? levelToAbsolute(settings_.triggerLevels[i], rangeValue_) : 0.0;
    };
    const double l0 = level(0);
    const double l1 = level(1);
    const double h0 = getTriggerHysteresis(0);
    const double h1 = getTriggerHysteresis(1);
    const double span = isBipolar() ? 2 * rangeValue_ : rangeValue_;
    double needed = 0.0;
    switch (kind) {
        case 0:
        case 8:
            // Here the band lies below the level. On a bipolar range of 4 the span is 8, so level
            // -3 with hysteresis 0.125 reaches down to -4 and needs 4 / 0.95, about 4.21: the next
            // larger range. For a level of 3 the band ends at 2, and the level itself decides.
            needed = std::max(std::abs(l0 - span * h0), std::abs(l0));
            break;
        case 1:
        case 7:
            needed = std::max(std::abs(l0 + span * h0), std::abs(l0));
            break;
        case 4:
            // One level with a band on either side: the first hysteresis lies above it and the
            // second below.
            needed = std::max(std::abs(l0 - span * h1), std::abs(l0 + span * h0));
            break;
        case 5: {
            // The two levels may be set in either order. Each keeps its own hysteresis, applied
            // outwards from the pair.
            const bool firstLower = l0 <= l1;
            const double lower = firstLower ? l0 - span * h0 : l1 - span * h1;
            const double upper = firstLower ? l1 + span * h1 : l0 + span * h0;
            needed = std::max(std::abs(lower), std::abs(upper));
            break;
        }
        default:
            needed = std::max(std::abs(l0), std::abs(l1));
            break;
    }
    return needed / kTriggerBandShare;
}

void OscilloscopeChannel::fitRangeToTriggerLevels() {
    const std::lock_guard lock(measuredMutex_);
    fitRange();
}

// The caller holds measuredMutex_. This only ever moves to a larger range; stepping down is left
// to stepAutoRange, which refuses a range smaller than requiredRange.
void OscilloscopeChannel::fitRange() {
    // requiredRange answers 0 unless absolute levels under auto ranging impose a range.
    const double required = requiredRange();
    if (rangeValue_ < required && !getRanges().empty()) {
        const std::uint32_t index = rangeIndexFor(required);
        // If the levels need more than the largest range offers, rangeIndexFor answers the last
        // index, which may already be in use, and then there is nothing to apply.
        if (index != settings_.rangeIndex) {
            applyRange(settings_.coupling, index);
        }
    }
}

}  // namespace Marlix
