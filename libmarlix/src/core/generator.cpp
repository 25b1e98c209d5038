/*
 * Keeps the settings of one signal generator within what its hardware can do and hands them on. A
 * typical setter checks that the setting applies to the current signal type and that the device is
 * controllable, lets verifier() limit the value, stores it in settings_ and then calls a hook on
 * hardware_ with the whole struct. Limits depend on other settings, so a new signal type,
 * frequency, width or symmetry makes the dependent values be limited again, after the new value is
 * stored. Run state sits in running_ and burstActive_, which start(), stop() and the hardware's
 * burst event share.
 */
#include "core/generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "base/numberutils.h"
#include "base/rawsamples.h"
#include "hardware/hardwareio.h"

namespace Marlix {

namespace {

// Passed to the verify functions to find an upper limit: whatever the verifier reduces it to is
// the maximum, just as passing 0.0 finds the minimum.
constexpr double kLargest = std::numeric_limits<double>::max();
// These three commands are answered by io() from info_; other commands go on to AbstractDevice.
constexpr std::uint32_t kIoOutputRangeCoupled = 73;
constexpr std::uint32_t kIoWidthMin = 74;
constexpr std::uint32_t kIoEdgeTimeMin = 75;
// The only raw type a waveform is converted to: unsigned 16-bit with zero at mid-scale.
constexpr std::uint32_t kDataRawType = 7;
// Size of one stored code. setDataRawFor subtracts the hardware's resolution from it to find how
// many low bits to clear.
constexpr std::uint32_t kDataRawBits = 16;
// Stored unverified at first. The setFrequency call at the end of the constructor puts it through
// the verifier when the signal type has both a frequency and a width.
constexpr double kDefaultWidth = 1e-6;
// This type and the symmetry below only size the first data buffer; the signal type the generator
// starts with comes from info_.
constexpr std::uint32_t kDefaultBufferSignalType = 3;
constexpr double kDefaultBufferSymmetry = 0.5;

// Index of the first range that is at least value, or the last index if none is. With ranges 0.12,
// 1.2 and 12, a value of 1.0 gives 1 and a value of 20 gives 2. The list must not be empty, since
// size() - 1 would wrap, and must ascend for the result to be the smallest fitting range.
std::uint32_t firstRangeReaching(const std::vector<double>& ranges, double value) {
    const auto found = std::find_if(ranges.begin(), ranges.end(), [value](double range) { return range >= value; });
    return static_cast<std::uint32_t>(found == ranges.end() ? ranges.size() - 1 : found - ranges.begin());
}

// Hardware that wants another raw type is refused with an exception, not with the false that the
// data setters return for bad arguments.
void requireConvertibleRawType(std::uint32_t rawType) {
    if (rawType != kDataRawType) {
        throw std::invalid_argument("Unknown vt!");
    }
}

// The byte count written is the size of Value, so the argument's type decides what the caller
// receives. The caller must already have checked that output has room. memcpy is used because
// output need not be aligned for Value.
template <class Value>
Value copyOut(Value value, void* output, uint32_t* outputLength) {
    std::memcpy(output, &value, sizeof value);
    *outputLength = sizeof value;
    return value;
}

}  // namespace

// Builds valid starting settings in dependency order: first the fields the setters read, then the
// data buffer, then the setters themselves. info_ is a kept pointer, so the object
// getGeneratorInfo() refers to has to stay alive as long as this one.
Generator::Generator(const ObjectRef<AbstractHardwareGenerator>& hardware)
    : AbstractDevice(hardware), hardware_(hardware), info_(&hardware->getGeneratorInfo()) {
    TriggerInputs::init(info_->triggerInputs, settings_.triggerInputSettings);
    TriggerOutputs::init(info_->triggerOutputs, settings_.triggerOutputSettings);

    settings_.burstCount = 1;
    // Signal type, frequency mode and mode must be chosen in this order: the frequency modes
    // depend on the signal type, and getModes() depends on both.
    settings_.signalType = static_cast<std::int32_t>(Common::lowestSetBitBelow(info_->signalTypes, kSignalTypeCount));
    settings_.frequencyMode =
        static_cast<std::int32_t>(Common::lowestSetBitBelow(getFrequencyModesFor(getSignalType()), kFrequencyModeCount));
    settings_.mode = static_cast<std::int32_t>(Common::lowestSetBitBelow(getModes(), kGeneratorModeCount));
    settings_.frequency[kFrequencyModeSample] = info_->frequencyMax[kFrequencyModeSample][kSignalTypeArbitrary];
    const std::size_t ranges = rangeCount();
    // With fewer than two ranges there is nothing to choose between, and setAmplitudeAutoRanging
    // refuses to switch it on later.
    settings_.amplitudeAutoRanging = ranges >= 2;
    // Starts on the last range: three ranges give index 2, no ranges give 0.
    settings_.amplitudeRangeIndex = ranges == 0 ? 0 : static_cast<std::int32_t>(ranges - 1);
    settings_.width = kDefaultWidth;
    settings_.leadingEdgeTime = info_->edgeTimeMin;
    settings_.trailingEdgeTime = info_->edgeTimeMin;

    // Must come before setFrequency below, which verifies the frequency against the data length
    // stored here.
    replaceDataBuffer(Common::generatorBufferLength(kDefaultBufferSignalType, kDefaultBufferSymmetry));
    const auto zero = static_cast<std::uint16_t>(Common::dataRawValueZeroInt(kDataRawType));
    // A new buffer holds code 0, which is the bottom of the unsigned scale and not its middle, so
    // silence has to be written explicitly.
    std::fill(reinterpret_cast<std::uint16_t*>(samples_.data()),
              reinterpret_cast<std::uint16_t*>(samples_.data() + samples_.size()), zero);

    // Going through the setters limits these defaults to what the hardware allows. A setter whose
    // setting does not apply to the chosen signal type returns without storing anything.
    setAmplitude(1.0);
    setFrequency(1000.0);
    setOffset(0.0);
    setPhase(0.0);
    setSymmetry(0.5);
}

Generator::~Generator() {
    if (!hardware_->hasAuxiliaryValue()) {
        // A destructor cannot pass a hardware failure on; the handle is gone either way.
        try {
            // Both calls return without touching the hardware when the device is not controllable,
            // and the first also does so when the output is already off.
            setOutputOn(false);
            stop();
        } catch (...) {
        }
    }
}

void Generator::replaceDataBuffer(std::uint64_t length) {
    std::vector<std::uint8_t> samples(length * Common::dataRawTypeSize(kDataRawType));
    // The allocation above happens before any member changes, so a failed one leaves the old
    // waveform in place. After the swap the local holds the old memory until the function returns,
    // by which time dataBuffer_ points to the new one.
    samples_.swap(samples);
    dataBuffer_.samples = samples_.data();
    dataBuffer_.size = static_cast<std::uint32_t>(samples_.size());
    settings_.data = &dataBuffer_;
    storeSetting(settings_.dataLength, length);
}

// ---- hardware events, device I/O and trigger outputs

void Generator::onHardwareEvent(AbstractHardware* hardware, uint32_t eventId, uint32_t value) {
    // exchange() tests and clears the flag in one step, so one burst is ended once. A completion
    // event that arrives when no burst is active, for example after stop(), leaves running_ alone.
    if (eventId == kHardwareEventBurstCompleted && burstActive_.exchange(false)) {
        running_.store(false);
    }
    // Passed on after the flags are cleared, so whoever the base class informs already finds the
    // generator stopped.
    AbstractDevice::onHardwareEvent(hardware, eventId, value);
}

void Generator::deviceOperation() {
    // The hardware rejects the operation; it gets copies of the flags the event thread may change.
    bool running = running_.load();
    bool burstActive = burstActive_.load();
    hardware_->deviceOperation(&settings_, &running, &burstActive);
}

// Answers the three generator commands from info_ without asking the hardware. They take no input,
// so any input is an error. On an error neither output nor *outputLength is written.
uint32_t Generator::io(uint32_t command, const void* input, uint32_t inputLength, void* output,
                       uint32_t* outputLength) {
    if (command != kIoOutputRangeCoupled && command != kIoWidthMin && command != kIoEdgeTimeMin) {
        return AbstractDevice::io(command, input, inputLength, output, outputLength);
    }
    if (input != nullptr || inputLength != 0) {
        return IO_INVALID_ARGUMENT;
    }
    // Has to match what copyOut writes below: one byte for the flag, a double for the two times.
    const std::uint32_t needed = command == kIoOutputRangeCoupled ? 1 : sizeof(double);
    if (output == nullptr || outputLength == nullptr || *outputLength < needed) {
        return IO_BUFFER_TOO_SMALL;
    }
    if (command == kIoOutputRangeCoupled) {
        // The cast fixes the written size at one byte, which is what the length check above
        // allowed for.
        copyOut(static_cast<std::uint8_t>(info_->amplitudeOffsetCoupled), output, outputLength);
    } else {
        copyOut(command == kIoWidthMin ? info_->widthMin : info_->edgeTimeMin, output, outputLength);
    }
    return IO_OK;
}

// Hands the hardware the output's complete settings, whichever of them changed.
void Generator::applyTriggerOutput(TriggerOutput& output) {
    hardware_->onTriggerOutputChanged(output.getId(), &output.settings());
}

bool Generator::triggerTriggerOutput(std::uint32_t outputId) {
    return hardware_->triggerOutput(outputId);
}

// ---- run control

bool Generator::start() {
    if (!isControllable()) {
        return false;
    }
    // Modes in kModesNeedingTrigger would wait for a trigger that cannot come if no input is
    // enabled, so the start is refused before any state changes.
    if (Common::hasBit(kModesNeedingTrigger, getMode()) && !hasEnabledTriggerInput()) {
        return false;
    }
    // Set before the hardware starts: a burst may complete before start returns.
    running_.store(true);
    burstActive_.store(Common::hasBit(kGeneratorBurstModes, getMode()));
    try {
        // If the hardware throws, both flags are taken back before the exception goes on, so a
        // failed start does not look like a running generator.
        hardware_->start(&settings_);
    } catch (...) {
        burstActive_.store(false);
        running_.store(false);
        throw;
    }
    return true;
}

// The flags are cleared only after the hardware has stopped. If hardware_->stop throws, they keep
// saying that the generator runs.
bool Generator::stop() {
    if (!isControllable()) {
        return false;
    }
    hardware_->stop(&settings_);
    burstActive_.store(false);
    running_.store(false);
    return true;
}

// Turns the hardware's status number into a bit mask. Not running gives 1 without asking the
// hardware. While running, status 1 gives 1 << 1 = 2, and with a burst active 2 | 4 = 6.
std::uint32_t Generator::getStatus() {
    if (!isRunning()) {
        return 1;
    }
    const std::uint32_t status = hardware_->getStatus();
    // Tested before the shift: this status is reported as 0, even while a burst is active.
    if (status == 4) {
        return 0;
    }
    // Shifting a 32-bit value by 32 or more is undefined, so larger status numbers contribute no
    // bit.
    const std::uint32_t bit = status < 32 ? 1u << status : 0u;
    return burstActive_.load() ? bit | 4u : bit;
}

// An input that is enabled but not available does not count, since it could not start the
// generator.
bool Generator::hasEnabledTriggerInput() const {
    for (std::uint16_t i = 0; i < TriggerInputs::getCount(); ++i) {
        const TriggerInput* input = TriggerInputs::getInput(i);
        if (input->isAvailable() && input->getEnabled()) {
            return true;
        }
    }
    return false;
}

// Does nothing if the state is unchanged. Unlike most of the value setters, the hook here does not
// depend on isOn(), and it receives the whole of settings_, including values that were only stored
// while off.
void Generator::setOutputOn(bool on) {
    if (!isControllable() || on == settings_.outputOn) {
        return;
    }
    storeSetting(settings_.outputOn, on);
    hardware_->onOutputOnChanged(&settings_);
}

void Generator::setOutputInvert(bool invert) {
    if (!isControllable() || invert == settings_.outputInvert) {
        return;
    }
    storeSetting(settings_.outputInvert, invert);
    hardware_->onOutputInvertChanged(&settings_);
}

// ---- signal type, modes and frequency modes

void Generator::setSignalType(std::uint32_t signalType) {
    // The range check comes before supports(), and choosing the current type again is a no-op, so
    // nothing below runs without a real change.
    if (!isControllable() || signalType >= kSignalTypeCount || !supports(signalType) ||
        signalType == getSignalType()) {
        return;
    }
    const std::uint32_t old = getSignalType();
    // Stored before the adjustments below because the functions they call read the type back
    // through getSignalType().
    storeSetting(settings_.signalType, signalType);
    // Tells whether the previous type already kept offset and amplitude within the range together.
    // Only a move from a type without amplitude to one with it needs the offset checked again.
    const bool oldHadAmplitude = isSignalTypeIn(kSignalTypesWithAmplitude, old) && supports(old);
    if (!oldHadAmplitude && isSignalTypeIn(kSignalTypesWithAmplitude, signalType) && info_->amplitudeOffsetCoupled) {
        // Offset plus amplitude must fit the output range again.
        setOffset(isSignalTypeIn(kSignalTypesWithOffset, signalType) ? settings_.offset : 0.0);
    }
    const std::uint32_t frequencyModes = getFrequencyModesFor(signalType);
    if (frequencyModes != 0 && !Common::hasBit(frequencyModes, static_cast<std::uint32_t>(settings_.frequencyMode))) {
        // The frequency mode in use may not exist for the new type; the lowest one it offers takes
        // over. A type with no frequency modes at all leaves the stored one untouched for a later
        // type.
        setFrequencyMode(Common::lowestSetBitBelow(frequencyModes, kFrequencyModeCount));
    }
    // After the frequency mode is settled, because the modes allowed depend on it. Width follows,
    // and edge times come last because their limits are computed from frequency, symmetry and
    // width.
    applyModeFallback();
    reapplyWidth();
    limitEdgeTimes();
    if (isOn()) {
        hardware_->onSignalTypeChanged(&settings_);
    }
}

// A mode that the current signal type and frequency mode do not allow is ignored without notice.
// Nothing is sent to the hardware here; start() passes the mode on with the other settings.
void Generator::setMode(std::uint32_t mode) {
    if (mode < kGeneratorModeCount && Common::hasBit(getModes(), mode)) {
        storeSetting(settings_.mode, mode);
        // A mode that plays counted pieces starts from the smallest count it takes, never from none.
        if (settings_.burstSampleCount < getBurstSampleCountMinForMode(mode)) {
            // Passing the stored count back is enough, since the setter clamps it up to the
            // minimum. For a mode without a sample count the minimum is 0, so an unsigned count is
            // not below it and this is skipped.
            setBurstSampleCount(settings_.burstSampleCount);
        }
        // The minimum is 1 for modes with segments and 0 for others, so only a count of 0 in a
        // segment mode gets here.
        if (settings_.burstSegmentCount < getBurstSegmentCountMinForMode(mode)) {
            setBurstSegmentCount(1);
        }
    }
}

std::uint64_t Generator::getModes() const {
    return getModesFor(getSignalType(), getFrequencyMode());
}

// Intersects three masks: modes the signal type allows, modes the hardware has and modes the
// frequency mode allows. If the signal type allows 0b0111, the hardware 0b0110 and the frequency
// mode 0b0011, the result is 0b0010.
std::uint64_t Generator::getModesFor(std::uint32_t signalType, std::uint32_t frequencyMode) const {
    if (signalType >= kSignalTypeCount) {
        return 0;
    }
    const std::uint64_t modes = kModesPerSignalType[signalType] & info_->modes;
    const std::uint32_t frequencyModes = getFrequencyModesFor(signalType);
    // A type without frequency modes is not restricted by one, whatever was passed in.
    if (frequencyModes == 0) {
        return modes;
    }
    if (frequencyMode < kFrequencyModeCount && Common::hasBit(frequencyModes, frequencyMode)) {
        return modes & kModesPerFrequencyMode[frequencyMode];
    }
    // The type does have frequency modes but not the one given, so the combination has no mode at
    // all.
    return 0;
}

// An unsupported type yields 0, as does a number out of range, so callers can test the result
// without checking the type first.
std::uint32_t Generator::getFrequencyModesFor(std::uint32_t signalType) const {
    return signalType < kSignalTypeCount && supports(signalType) ? info_->frequencyModes[signalType] : 0;
}

// The stored mode is kept while a type without frequency modes is selected; kFrequencyModeNone
// hides it until a type that uses it returns.
std::uint32_t Generator::getFrequencyMode() const {
    return getFrequencyModes() != 0 ? static_cast<std::uint32_t>(loadSetting(settings_.frequencyMode))
                                    : kFrequencyModeNone;
}

// Each frequency mode has its own slot in settings_.frequency, so switching brings back the value
// last used in that mode.
void Generator::setFrequencyMode(std::uint32_t frequencyMode) {
    if (!isControllable() || frequencyMode >= kFrequencyModeCount ||
        !Common::hasBit(getFrequencyModes(), frequencyMode) ||
        frequencyMode == static_cast<std::uint32_t>(settings_.frequencyMode)) {
        return;
    }
    storeSetting(settings_.frequencyMode, frequencyMode);
    applyModeFallback();
    const double stored = settings_.frequency[frequencyMode];
    // The limits may have changed since this slot was last used. A value that still holds is only
    // announced to the hardware; otherwise setFrequency stores the limited one and adjusts width
    // and edge times.
    if (verifyFrequency(stored) == stored) {
        hardware_->onFrequencyChanged(&settings_);
    } else {
        setFrequency(stored);
    }
}

// Keeps the mode if it is still allowed and otherwise takes the lowest one that is. When
// getModes() is 0, setMode finds no allowed bit and the stored mode stays.
void Generator::applyModeFallback() {
    const std::uint64_t modes = getModes();
    if (!Common::hasBit(modes, getMode())) {
        setMode(Common::lowestSetBitBelow(modes, kGeneratorModeCount));
    }
}

// ---- amplitude

const std::vector<double>* Generator::getAmplitudeRanges() const {
    // Null also stands for an empty list, so a caller that gets a pointer can rely on at least one
    // range.
    return rangeCount() == 0 ? nullptr : info_->amplitudeRanges.get();
}

std::size_t Generator::rangeCount() const {
    return info_->amplitudeRanges ? info_->amplitudeRanges->size() : 0;
}

double Generator::getAmplitude() const {
    return isSignalTypeIn(kSignalTypesWithAmplitude, getSignalType()) ? loadSetting(settings_.amplitude)
                                                                      : 0.0;
}

double Generator::getAmplitudeMinFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithAmplitude, signalType) && supports(signalType) ? info_->amplitudeMin : 0.0;
}

double Generator::getAmplitudeMaxFor(std::uint32_t signalType) const {
    if (!isSignalTypeIn(kSignalTypesWithAmplitude, signalType) || !supports(signalType)) {
        return 0.0;
    }
    // With auto ranging off the range in use is the stored one.
    return rangeCount() >= 2 && !getAmplitudeAutoRanging()
               ? rangeValue(static_cast<std::uint32_t>(loadSetting(settings_.amplitudeRangeIndex)))
               : info_->amplitudeMax;
}

// Uses the stored offset, as the verifier takes offset and amplitude together. verifyOffset does
// the same with the amplitude.
double Generator::verifyAmplitude(double amplitude) const {
    return verifyAmplitudeFor(amplitude, getSignalType(), getAmplitudeAutoRanging(),
                              static_cast<std::uint32_t>(loadSetting(settings_.amplitudeRangeIndex)),
                              loadSetting(settings_.offset));
}

double Generator::verifyAmplitudeFor(double amplitude, std::uint32_t signalType, bool autoRanging,
                                     std::uint32_t rangeIndex, double offset) const {
    if (!isSignalTypeIn(kSignalTypesWithAmplitude, signalType)) {
        return 0.0;
    }
    return verifier().verifyAmplitude(amplitude, signalType, autoRanging, rangeIndex, offset);
}

// The test !(amplitude >= 0.0) refuses NaN as well as negative values. Zero is accepted and goes
// to the verifier.
void Generator::setAmplitude(double amplitude) {
    if (!isSignalTypeIn(kSignalTypesWithAmplitude, getSignalType()) || !isControllable() || !(amplitude >= 0.0)) {
        return;
    }
    const double verified = verifyAmplitude(amplitude);
    // The range is chosen from the verified amplitude, not the requested one, and stored before
    // the hook runs so that the hardware sees both together. With auto ranging off the index
    // stays, and it bounds the amplitude instead.
    if (settings_.amplitudeAutoRanging && rangeCount() != 0) {
        storeSetting(settings_.amplitudeRangeIndex, firstRangeReaching(*info_->amplitudeRanges, verified));
    }
    storeSetting(settings_.amplitude, verified);
    if (isOn()) {
        hardware_->onAmplitudeChanged(&settings_);
    }
}

// The stored range index is left as it is, so switching auto ranging off continues with the range
// last stored.
void Generator::setAmplitudeAutoRanging(bool autoRanging) {
    if (rangeCount() < 2 || !isControllable() || autoRanging == settings_.amplitudeAutoRanging) {
        return;
    }
    storeSetting(settings_.amplitudeAutoRanging, autoRanging);
    if (isOn()) {
        hardware_->onAmplitudeChanged(&settings_);
    }
}

// While auto ranging is active and the generator is on, the hardware is asked for the range it
// uses. In other cases the stored index is the answer, and 0 when there are no ranges.
std::uint32_t Generator::getAmplitudeRangeIndex() {
    const std::size_t ranges = rangeCount();
    if (ranges == 0) {
        return 0;
    }
    if (ranges >= 2 && getAmplitudeAutoRanging() && isOn()) {
        return hardware_->getAmplitudeRangeIndex();
    }
    return static_cast<std::uint32_t>(loadSetting(settings_.amplitudeRangeIndex));
}

double Generator::getAmplitudeRange() {
    return rangeValue(getAmplitudeRangeIndex());
}

// An index outside the list gives 0.0 and not an exception, which also covers hardware without
// ranges.
double Generator::rangeValue(std::uint32_t index) const {
    return index < rangeCount() ? info_->amplitudeRanges->at(index) : 0.0;
}

// Picks the first range that reaches the request: with ranges 0.12, 1.2 and 12, asking for 5
// selects 12, and asking for 20 also ends at 12.
void Generator::setAmplitudeRange(double range) {
    if (rangeCount() == 0 || !isControllable() || !(range > 0.0)) {
        return;
    }
    // Must be off before setAmplitude runs below, which would otherwise choose a range from the
    // amplitude and overwrite the index just stored.
    storeSetting(settings_.amplitudeAutoRanging, false);
    const auto index = static_cast<std::int32_t>(firstRangeReaching(*info_->amplitudeRanges, range));
    if (index != settings_.amplitudeRangeIndex) {
        storeSetting(settings_.amplitudeRangeIndex, index);
        // Verifies the stored amplitude again under the new range, since it may be too large for a
        // smaller one.
        setAmplitude(settings_.amplitude);
    }
}

// ---- offset, phase, symmetry

double Generator::getOffset() const {
    return isSignalTypeIn(kSignalTypesWithOffset, getSignalType()) ? loadSetting(settings_.offset) : 0.0;
}

double Generator::getOffsetMinFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithOffset, signalType) && supports(signalType) ? info_->offsetMin : 0.0;
}

double Generator::getOffsetMaxFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithOffset, signalType) && supports(signalType) ? info_->offsetMax : 0.0;
}

// getAmplitude() gives 0.0 for a type without amplitude, so an amplitude left from an earlier type
// does not narrow the offset.
double Generator::verifyOffset(double offset) const {
    return verifyOffsetFor(offset, getSignalType(), getAmplitude());
}

double Generator::verifyOffsetFor(double offset, std::uint32_t signalType, double amplitude) const {
    return verifier().verifyOffset(offset, signalType, amplitude);
}

void Generator::setOffset(double offset) {
    if (!isSignalTypeIn(kSignalTypesWithOffset, getSignalType()) || !isControllable()) {
        return;
    }
    storeSetting(settings_.offset, verifyOffset(offset));
    if (isOn()) {
        hardware_->onOffsetChanged(&settings_);
    }
}

double Generator::getPhase() const {
    const std::uint32_t type = getSignalType();
    return isSignalTypeIn(kSignalTypesWithPhase & info_->phaseSignalTypes, type)
               ? loadSetting(settings_.phase)
               : 0.0;
}

double Generator::getPhaseMinFor(std::uint32_t signalType) const {
    // Includes info_->signalTypes because the caller may ask about any type. getPhase leaves it
    // out, as it asks only about the current one.
    const std::uint32_t mask = kSignalTypesWithPhase & info_->phaseSignalTypes & info_->signalTypes;
    return isSignalTypeIn(mask, signalType) ? info_->phaseMin : 0.0;
}

double Generator::getPhaseMaxFor(std::uint32_t signalType) const {
    const std::uint32_t mask = kSignalTypesWithPhase & info_->phaseSignalTypes & info_->signalTypes;
    return isSignalTypeIn(mask, signalType) ? info_->phaseMax : 0.0;
}

double Generator::verifyPhaseFor(double phase, std::uint32_t signalType) const {
    return verifier().verifyPhase(phase, signalType);
}

// Shared path of the phase, symmetry, width and edge time setters. The field is a member pointer
// and the hook a member function pointer, so one body serves them all. Verify is a callable so
// that the limit is computed only after the setting is known to apply.
template <typename Verify>
void Generator::storeSignalSetting(bool applies, double GeneratorSettings::*field, Verify verify,
                                   SettingsHook onChanged, bool boundsEdgeTimes) {
    if (!applies || !isControllable()) {
        return;
    }
    const double verified = verify();
    // An unchanged result ends here, with no hook call and no new limiting of edge times.
    if (verified == settings_.*field) {
        return;
    }
    storeSetting(settings_.*field, verified);
    // Set for symmetry and width, which bound the edge times. Limiting them before the hook means
    // that the hardware receives edge times that already fit the new value.
    if (boundsEdgeTimes) {
        limitEdgeTimes();
    }
    if (isOn()) {
        ((*hardware_).*onChanged)(&settings_);
    }
}

void Generator::setPhase(double phase) {
    storeSignalSetting(isSignalTypeIn(kSignalTypesWithPhase & info_->phaseSignalTypes, getSignalType()),
                       &GeneratorSettings::phase, [&] { return verifyPhase(phase); },
                       &AbstractHardwareGenerator::onPhaseChanged);
}

double Generator::getSymmetry() const {
    // 0.5 is the value reported for types without a symmetry setting, and the minimum and maximum
    // agree with it.
    return isSignalTypeIn(kSignalTypesWithSymmetry, getSignalType()) ? loadSetting(settings_.symmetry) : 0.5;
}

double Generator::getSymmetryMinFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithSymmetry, signalType) && supports(signalType) ? info_->symmetryMin : 0.5;
}

double Generator::getSymmetryMaxFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithSymmetry, signalType) && supports(signalType) ? info_->symmetryMax : 0.5;
}

double Generator::verifySymmetryFor(double symmetry, std::uint32_t signalType) const {
    return verifier().verifySymmetry(symmetry, signalType);
}

void Generator::setSymmetry(double symmetry) {
    storeSignalSetting(isSignalTypeIn(kSignalTypesWithSymmetry, getSignalType()), &GeneratorSettings::symmetry,
                       [&] { return verifySymmetry(symmetry); }, &AbstractHardwareGenerator::onSymmetryChanged, true);
}

// ---- width and edge times

double Generator::getWidth() const {
    return isSignalTypeIn(kSignalTypesWithWidth, getSignalType()) ? loadSetting(settings_.width) : 0.0;
}

// Has the verifier limit 0.0, so the minimum follows the same rules as setWidth. The maximum works
// the same way with kLargest.
double Generator::getWidthMinFor(std::uint32_t signalType, double frequency) const {
    return verifyWidthFor(0.0, signalType, frequency);
}

double Generator::getWidthMaxFor(std::uint32_t signalType, double frequency) const {
    return verifyWidthFor(kLargest, signalType, frequency);
}

double Generator::verifyWidthFor(double width, std::uint32_t signalType, double frequency) const {
    if (!isSignalTypeIn(kSignalTypesWithWidth, signalType) || !supports(signalType)) {
        return 0.0;
    }
    return verifier().verifyWidth(width, signalType, frequency);
}

void Generator::setWidth(double width) {
    storeSignalSetting(isSignalTypeIn(kSignalTypesWithWidth, getSignalType()), &GeneratorSettings::width,
                       [&] { return verifyWidth(width); }, &AbstractHardwareGenerator::onWidthChanged, true);
}

// Runs the stored width through the verifier again after a change of signal type or frequency. If
// it still fits, setWidth finds it equal and does nothing.
void Generator::reapplyWidth() {
    if (isSignalTypeIn(kSignalTypesWithWidth, getSignalType())) {
        setWidth(settings_.width);
    }
}

// Both masks must contain the type: the first says that edge times make sense for it, the second
// that this hardware can set them.
bool Generator::hasEdgeTimes(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithEdgeTime & info_->edgeTimeSignalTypes, signalType);
}

double Generator::getLeadingEdgeTime() const {
    return hasEdgeTimes(getSignalType()) ? loadSetting(settings_.leadingEdgeTime) : 0.0;
}

double Generator::getTrailingEdgeTime() const {
    return hasEdgeTimes(getSignalType()) ? loadSetting(settings_.trailingEdgeTime) : 0.0;
}

// The limits of one edge take the other edge's current value, so setting one edge can move the
// range of the other.
double Generator::getLeadingEdgeTimeMin() const {
    return getLeadingEdgeTimeMinFor(getSignalType(), getFrequency(), getSymmetry(), getWidth(), getTrailingEdgeTime());
}

double Generator::getLeadingEdgeTimeMax() const {
    return getLeadingEdgeTimeMaxFor(getSignalType(), getFrequency(), getSymmetry(), getWidth(), getTrailingEdgeTime());
}

double Generator::getTrailingEdgeTimeMin() const {
    return getTrailingEdgeTimeMinFor(getSignalType(), getFrequency(), getSymmetry(), getWidth(), getLeadingEdgeTime());
}

double Generator::getTrailingEdgeTimeMax() const {
    return getTrailingEdgeTimeMaxFor(getSignalType(), getFrequency(), getSymmetry(), getWidth(), getLeadingEdgeTime());
}

double Generator::getLeadingEdgeTimeMinFor(std::uint32_t signalType, double frequency, double symmetry, double width,
                                           double trailingEdgeTime) const {
    return verifyLeadingEdgeTimeFor(0.0, signalType, frequency, symmetry, width, trailingEdgeTime);
}

double Generator::getLeadingEdgeTimeMaxFor(std::uint32_t signalType, double frequency, double symmetry, double width,
                                           double trailingEdgeTime) const {
    return verifyLeadingEdgeTimeFor(kLargest, signalType, frequency, symmetry, width, trailingEdgeTime);
}

double Generator::getTrailingEdgeTimeMinFor(std::uint32_t signalType, double frequency, double symmetry,
                                            double width, double leadingEdgeTime) const {
    return verifyTrailingEdgeTimeFor(0.0, signalType, frequency, symmetry, width, leadingEdgeTime);
}

double Generator::getTrailingEdgeTimeMaxFor(std::uint32_t signalType, double frequency, double symmetry,
                                            double width, double leadingEdgeTime) const {
    return verifyTrailingEdgeTimeFor(kLargest, signalType, frequency, symmetry, width, leadingEdgeTime);
}

double Generator::verifyLeadingEdgeTime(double edgeTime) const {
    return verifyLeadingEdgeTimeFor(edgeTime, getSignalType(), getFrequency(), getSymmetry(), getWidth(),
                                    getTrailingEdgeTime());
}

double Generator::verifyTrailingEdgeTime(double edgeTime) const {
    return verifyTrailingEdgeTimeFor(edgeTime, getSignalType(), getFrequency(), getSymmetry(), getWidth(),
                                     getLeadingEdgeTime());
}

// An unsupported type or one without edge times gives 0.0, which makes the minimum and maximum
// derived from this function 0.0 too.
double Generator::verifyLeadingEdgeTimeFor(double edgeTime, std::uint32_t signalType, double frequency,
                                           double symmetry, double width, double trailingEdgeTime) const {
    if (!hasEdgeTimes(signalType) || !supports(signalType)) {
        return 0.0;
    }
    return verifier().verifyLeadingEdgeTime(edgeTime, signalType, frequency, symmetry, width, trailingEdgeTime);
}

double Generator::verifyTrailingEdgeTimeFor(double edgeTime, std::uint32_t signalType, double frequency,
                                            double symmetry, double width, double leadingEdgeTime) const {
    if (!hasEdgeTimes(signalType) || !supports(signalType)) {
        return 0.0;
    }
    return verifier().verifyTrailingEdgeTime(edgeTime, signalType, frequency, symmetry, width, leadingEdgeTime);
}

void Generator::setLeadingEdgeTime(double edgeTime) {
    storeSignalSetting(hasEdgeTimes(getSignalType()), &GeneratorSettings::leadingEdgeTime,
                       [&] { return verifyLeadingEdgeTime(edgeTime); },
                       &AbstractHardwareGenerator::onLeadingEdgeTimeChanged);
}

void Generator::setTrailingEdgeTime(double edgeTime) {
    storeSignalSetting(hasEdgeTimes(getSignalType()), &GeneratorSettings::trailingEdgeTime,
                       [&] { return verifyTrailingEdgeTime(edgeTime); },
                       &AbstractHardwareGenerator::onTrailingEdgeTimeChanged);
}

// Shrinks both edges in proportion when together they no longer fit. With edges of 6 and 2 and a
// limit of 4, the factor is 4 / 8 = 0.5 and they become 3 and 1, keeping their ratio.
void Generator::limitEdgeTimes() {
    const std::uint32_t type = getSignalType();
    if (!hasEdgeTimes(type)) {
        return;
    }
    const double sum = settings_.leadingEdgeTime + settings_.trailingEdgeTime;
    const double frequency = getFrequency();
    const double symmetry = getSymmetry();
    const double width = getWidth();
    // The other edge is passed as 0.0, so each maximum is the room for a single edge when the
    // other takes none. The larger of the two is used as the room for both.
    const double limit = std::max(getLeadingEdgeTimeMaxFor(type, frequency, symmetry, width, 0.0),
                                  getTrailingEdgeTimeMaxFor(type, frequency, symmetry, width, 0.0));
    // The second test keeps the division below from having a zero divisor.
    if (sum > limit && sum > 0.0) {
        const double factor = limit / sum;
        // Both edges are scaled before either setter runs, because each setter verifies against
        // the other edge and would meet its old, longer value.
        storeSetting(settings_.leadingEdgeTime, settings_.leadingEdgeTime * factor);
        storeSetting(settings_.trailingEdgeTime, settings_.trailingEdgeTime * factor);
        setLeadingEdgeTime(settings_.leadingEdgeTime);
        setTrailingEdgeTime(settings_.trailingEdgeTime);
    }
}

// ---- frequency

double Generator::getFrequency() const {
    // Reads the slot of the active frequency mode. The check against kFrequencyModeCount keeps
    // kFrequencyModeNone from being used as an index.
    const std::uint32_t frequencyMode = getFrequencyMode();
    if (!isSignalTypeIn(kSignalTypesWithFrequency, getSignalType()) || frequencyMode >= kFrequencyModeCount) {
        return 0.0;
    }
    return loadSetting(settings_.frequency[frequencyMode]);
}

double Generator::getFrequencyMinForFrequencyMode(std::uint32_t frequencyMode) const {
    return getFrequencyMinFor(frequencyMode, getSignalType());
}

double Generator::getFrequencyMaxForFrequencyMode(std::uint32_t frequencyMode) const {
    return getFrequencyMaxFor(frequencyMode, getSignalType());
}

double Generator::getFrequencyMinFor(std::uint32_t frequencyMode, std::uint32_t signalType) const {
    // An unsupported signal type needs no test of its own: getFrequencyModesFor returns 0 for it,
    // so no mode bit is found.
    if (frequencyMode >= kFrequencyModeCount || !Common::hasBit(getFrequencyModesFor(signalType), frequencyMode) ||
        !isSignalTypeIn(kSignalTypesWithFrequency, signalType)) {
        return 0.0;
    }
    return info_->frequencyMin[frequencyMode];
}

double Generator::getFrequencyMaxFor(std::uint32_t frequencyMode, std::uint32_t signalType) const {
    if (frequencyMode >= kFrequencyModeCount || !Common::hasBit(getFrequencyModesFor(signalType), frequencyMode) ||
        !isSignalTypeIn(kSignalTypesWithFrequency, signalType)) {
        return 0.0;
    }
    // The maximum depends on the signal type as well as the mode, while the minimum depends on the
    // mode alone.
    return info_->frequencyMax[frequencyMode][signalType];
}

double Generator::verifyFrequency(double frequency) const {
    return verifyFrequencyFor(frequency, getFrequencyMode(), getSignalType(), getDataLength(), getWidth());
}

double Generator::verifyFrequencyFor(double frequency, std::uint32_t frequencyMode, std::uint32_t signalType,
                                     std::uint64_t dataLength, double width) const {
    // Without a frequency mode there is no limit to verify against.
    if (frequencyMode >= kFrequencyModeCount || signalType >= kSignalTypeCount) {
        return 0.0;
    }
    return verifier().verifyFrequency(frequency, frequencyMode, signalType, dataLength, width);
}

// The test !(frequency > 0.0) refuses zero, negative values and NaN. Only the slot of the current
// frequency mode changes.
void Generator::setFrequency(double frequency) {
    const std::uint32_t frequencyMode = getFrequencyMode();
    if (!isSignalTypeIn(kSignalTypesWithFrequency, getSignalType()) || !isControllable() || !(frequency > 0.0) ||
        frequencyMode >= kFrequencyModeCount) {
        return;
    }
    storeSetting(settings_.frequency[frequencyMode], verifyFrequency(frequency));
    // Width and edge times are limited after the new frequency is stored, since their limits are
    // computed from it, and before the hook, so that the hardware gets a consistent set.
    reapplyWidth();
    limitEdgeTimes();
    if (isOn()) {
        hardware_->onFrequencyChanged(&settings_);
    }
}

// ---- data

std::uint64_t Generator::getDataLengthFor(std::uint32_t signalType) const {
    // There is one stored length for all types that have a data length; types without one report
    // 0.
    return isSignalTypeIn(kSignalTypesWithDataLength, signalType) && supports(signalType)
               ? loadSetting(settings_.dataLength)
               : 0;
}

std::uint64_t Generator::getDataLengthMinFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithDataLength, signalType) && supports(signalType) ? info_->dataLengthMin : 0;
}

std::uint64_t Generator::getDataLengthMaxFor(std::uint32_t signalType) const {
    return isSignalTypeIn(kSignalTypesWithDataLength, signalType) && supports(signalType) ? info_->dataLengthMax : 0;
}

std::uint64_t Generator::verifyDataLengthFor(std::uint64_t length, std::uint32_t signalType) const {
    return verifier().verifyDataLength(length, signalType);
}

// Scales float samples so that the largest magnitude reaches full scale, then passes the codes to
// setDataRawFor. Only the shape survives: sample sets that differ by a constant positive factor
// describe the same waveform. Returns false for a wrong type, an uncontrollable device or a
// non-finite sample.
bool Generator::setDataFor(const float* samples, std::uint64_t count, std::uint32_t signalType) {
    if (!isSignalTypeIn(kSignalTypesWithData, signalType) || !supports(signalType) || !isControllable()) {
        return false;
    }
    // No samples is a valid request for a silent waveform, which setDataRawFor builds.
    if (samples == nullptr || count == 0) {
        return setDataRawFor(nullptr, 0, signalType);
    }
    const float* end = samples + count;
    // Truncating a non-finite value to a code is undefined.
    if (!std::all_of(samples, end, [](float sample) { return std::isfinite(sample); })) {
        return false;
    }
    requireConvertibleRawType(info_->dataRawType);
    const auto [smallest, largest] = std::minmax_element(samples, end);
    // One magnitude for both signs keeps the zero code at zero, even when the positive and
    // negative peaks differ.
    const float magnitude = std::max(std::fabs(*smallest), std::fabs(*largest));
    const auto zero = static_cast<float>(Common::dataRawValueZeroInt(kDataRawType));
    const auto top = static_cast<float>(Common::dataRawValueMaxInt(kDataRawType));
    std::vector<std::uint16_t> codes(count, static_cast<std::uint16_t>(zero));
    // All-zero samples keep the zero codes from the line above, and the division by magnitude is
    // avoided.
    if (magnitude > 0.0f) {
        // For samples 2 and -1 the magnitude is 2: the first becomes top, the second lands half of
        // top - zero below zero.
        const float scale = (top - zero) / magnitude;
        std::transform(samples, end, codes.begin(),
                       [&](float sample) { return static_cast<std::uint16_t>(std::trunc(zero + scale * sample)); });
    }
    return setDataRawFor(codes.data(), count, signalType);
}

// Takes count 16-bit codes, fits them to a length the hardware accepts and replaces the waveform.
// Null samples or a count of 0 ask for silence of the minimum length. Returns false, with nothing
// changed, for a wrong type, an uncontrollable device or too many samples.
bool Generator::setDataRawFor(const void* samples, std::uint64_t count, std::uint32_t signalType) {
    if (!isSignalTypeIn(kSignalTypesWithData, signalType) || !supports(signalType) || !isControllable()) {
        return false;
    }
    // Before anything changes: a waveform left unfilled would be played.
    requireConvertibleRawType(info_->dataRawType);
    const bool hasLength = isSignalTypeIn(kSignalTypesWithDataLength, signalType);
    const bool fill = samples == nullptr || count == 0;
    // For a type without a data length the limit is 0, so any actual samples are refused and only
    // the fill request passes.
    if (!fill && count > (hasLength ? info_->dataLengthMax : 0)) {
        return false;
    }
    const std::uint64_t requested = fill ? (hasLength ? info_->dataLengthMin : 0) : count;
    // The verifier may return another length than requested; the samples are then resampled to it
    // below.
    const std::uint64_t length = verifyDataLengthFor(requested, signalType);
    // A buffer of the right length is reused and overwritten in place, so the address in
    // dataBuffer_ stays the same.
    if (length != settings_.dataLength || settings_.data == nullptr) {
        replaceDataBuffer(length);
        applyModeFallback();
    }

    auto* codes = reinterpret_cast<std::uint16_t*>(samples_.data());
    // Needed when filling, because a reused buffer still contains the previous waveform.
    std::fill(codes, codes + length, static_cast<std::uint16_t>(Common::dataRawValueZeroInt(kDataRawType)));
    if (!fill && length != 0) {
        if (count == length) {
            // samples_.size() is in bytes and belongs to exactly length codes, so with equal
            // counts it is also the size of the caller's data.
            std::memcpy(codes, samples, samples_.size());
        } else {
            Common::resampleData(kDataRawType, samples, count, codes, length);
        }
    }
    const std::uint32_t resolution = info_->resolution;
    // Clears the low bits the converter does not have; 0 states no resolution.
    if (resolution >= 1 && resolution < kDataRawBits) {
        // With a resolution of 14, 16 - 14 = 2 low bits go: (1 << 2) - 1 = 3 and the mask is
        // 0xFFFC, which turns 0x8003 into 0x8000. At 16 bits or more there is nothing to clear.
        const auto mask = static_cast<std::uint16_t>(~((1u << (kDataRawBits - resolution)) - 1u));
        std::for_each(codes, codes + length, [mask](std::uint16_t& code) { code &= mask; });
    }
    // Data may be set for a type that is not selected. It is then only stored, and the hardware is
    // not told about it here.
    if (getSignalType() == kSignalTypeArbitrary) {
        hardware_->onDataChanged(&settings_);
    }
    return true;
}

// ---- bursts

std::uint64_t Generator::getBurstCountMinForMode(std::uint32_t mode) const {
    // Follows the maximum, so a mode without burst count, or hardware with a maximum of 0, reports
    // 0 for both limits.
    return getBurstCountMaxForMode(mode) != 0 ? 1 : 0;
}

std::uint64_t Generator::getBurstCountMaxForMode(std::uint32_t mode) const {
    const bool applies = Common::hasBit(kModesWithBurstCount & info_->modes, mode);
    return applies ? info_->burstCountMax : 0;
}

// Ignored unless the current mode uses a burst count. Otherwise 0 becomes 1 and a count above the
// maximum becomes the maximum.
void Generator::setBurstCount(std::uint64_t count) {
    if (!Common::hasBit(kModesWithBurstCount & info_->modes, getMode()) || info_->burstCountMax == 0) {
        return;
    }
    storeSetting(settings_.burstCount, std::clamp<std::uint64_t>(count, 1, info_->burstCountMax));
}

std::uint64_t Generator::getBurstSampleCountMinForMode(std::uint32_t mode) const {
    // A maximum of 0 means that the count is not available, so the minimum must be 0 as well and
    // not exceed it.
    const bool applies = Common::hasBit(kModesWithBurstSampleCount & info_->modes, mode) && info_->burstSampleCountMax != 0;
    return applies ? info_->burstSampleCountMin : 0;
}

std::uint64_t Generator::getBurstSampleCountMaxForMode(std::uint32_t mode) const {
    const bool applies = Common::hasBit(kModesWithBurstSampleCount & info_->modes, mode);
    return applies ? info_->burstSampleCountMax : 0;
}

void Generator::setBurstSampleCount(std::uint64_t count) {
    if (!Common::hasBit(kModesWithBurstSampleCount & info_->modes, getMode()) || info_->burstSampleCountMax == 0) {
        return;
    }
    // std::clamp is undefined when the lower bound exceeds the upper one, so the minimum is
    // capped: a minimum of 64 with a maximum of 16 gives 16 for both bounds.
    storeSetting(settings_.burstSampleCount,
                 std::clamp(count, std::min(info_->burstSampleCountMin, info_->burstSampleCountMax),
                            info_->burstSampleCountMax));
}

std::uint64_t Generator::getBurstSegmentCountMinForMode(std::uint32_t mode) const {
    // Segment counts depend on burstSampleCountMax too: if it is 0, the limits and the verify
    // function all give 0.
    const bool applies = Common::hasBit(kModesWithBurstSegmentCount & info_->modes, mode) && info_->burstSampleCountMax != 0;
    return applies ? 1 : 0;
}

std::uint64_t Generator::getBurstSegmentCountMax() const {
    return getBurstSegmentCountMaxFor(getMode(), getSignalType(), getFrequencyMode(), getFrequency(), getDataLength());
}

std::uint64_t Generator::getBurstSegmentCountMaxFor(std::uint32_t mode, std::uint32_t signalType,
                                                    std::uint32_t frequencyMode, double frequency,
                                                    std::uint64_t dataLength) const {
    // Asks for the largest possible count and lets the verifier reduce it, so this limit and
    // setBurstSegmentCount cannot disagree.
    return verifyBurstSegmentCountFor(std::numeric_limits<std::uint64_t>::max(), mode, signalType, frequencyMode,
                                      frequency, dataLength);
}

std::uint64_t Generator::verifyBurstSegmentCount(std::uint64_t count) const {
    return verifyBurstSegmentCountFor(count, getMode(), getSignalType(), getFrequencyMode(), getFrequency(),
                                      getDataLength());
}

// The mode has to be one that uses segments and one that this signal type and frequency mode
// allow; otherwise 0 says that the count does not apply. Frequency and data length are passed on
// because the verifier takes them into account for the limit.
std::uint64_t Generator::verifyBurstSegmentCountFor(std::uint64_t count, std::uint32_t mode, std::uint32_t signalType,
                                                    std::uint32_t frequencyMode, double frequency,
                                                    std::uint64_t dataLength) const {
    if (!Common::hasBit(kModesWithBurstSegmentCount, mode) ||
        !Common::hasBit(getModesFor(signalType, frequencyMode), mode) || info_->burstSampleCountMax == 0) {
        return 0;
    }
    return verifier().verifyBurstSegmentCount(count, signalType, frequencyMode, frequency, dataLength);
}

// Checks the same conditions as verifyBurstSegmentCountFor beforehand, so that the 0 it returns
// for an unsuitable mode does not overwrite the stored count.
void Generator::setBurstSegmentCount(std::uint64_t count) {
    if (!Common::hasBit(kModesWithBurstSegmentCount, getMode()) || !Common::hasBit(getModes(), getMode()) ||
        info_->burstSampleCountMax == 0) {
        return;
    }
    storeSetting(settings_.burstSegmentCount, verifyBurstSegmentCount(count));
}

}  // namespace Marlix
