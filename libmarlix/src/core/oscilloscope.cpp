/*
 * Keeps one oscilloscope's settings consistent with each other and with what the instrument lists.
 * A setter checks its request, stores the result in settings_ and sends dependent values through
 * their own setters: measure mode and resolution lead to record length and sample frequency, and
 * the frequency to trigger delay, time-out and channel triggers. The methods ending in For answer
 * for a given configuration and store nothing. Record length and sample frequency setters verify
 * with channelEnables_, a copy of the channels' enabled flags, so reapplyAfterChannelChange has to
 * run after a channel is switched on or off.
 */
#include "core/oscilloscope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/numberutils.h"
#include "core/oscilloscopechannel.h"
#include "hardware/hardwareio.h"

namespace Marlix {

namespace {

constexpr std::uint32_t kIoStreamDataRate = 81;
// Passed to the verifier as a request nobody can meet; what comes back is taken as the maximum.
constexpr double kLargestReading = std::numeric_limits<double>::max();
constexpr std::uint64_t kRecordLengthDefault = 5000;
constexpr double kTriggerTimeOutDefault = 0.1;
// Software time-outs: at most a year, in steps of 10 ms.
constexpr double kSoftwareTimeOutMax = 3.1536e7;
constexpr double kSoftwareTimeOutStep = 0.01;
constexpr double kSafeGroundThresholdDefault = 0.03;
// Bit n stands for mode n: 7 offers modes 0, 1 and 2, while 1 offers mode 0 alone.
constexpr std::uint32_t kAutoResolutionModesAll = 7;
constexpr std::uint32_t kAutoResolutionModesOff = 1;
constexpr std::uint32_t kAutoResolutionDefault = 1;

// These empty lists live as long as the library, so methods that return a list by reference have
// something valid to refer to when there is no list.
const std::vector<double> kNoFrequencies;
const std::vector<double> kNoMaxima;

// Block mode wins over stream mode when both are listed; with neither, the mode is none and the
// methods that depend on a mode answer 0 or an empty list.
std::uint32_t defaultMeasureMode(std::uint32_t listed) {
    if (Common::hasBit(listed, kMeasureModeBlock)) {
        return kMeasureModeBlock;
    }
    return Common::hasBit(listed, kMeasureModeStream) ? kMeasureModeStream : kMeasureModeNone;
}

// Mode 1 chooses among the resolutions that are not enhanced, mode 2 among all of them;
// getSampleFrequencyMax shows the difference.
bool picksResolution(std::uint32_t autoResolutionMode) {
    return autoResolutionMode == 1 || autoResolutionMode == 2;
}

// Builds a channel's starting record from its description: the last listed bandwidth and range,
// the lowest listed coupling and trigger kind, and the trigger enabled on the first channel alone.
std::unique_ptr<OscilloscopeChannelSettings> defaultChannelSettings(const OscilloscopeChannelInfo& info,
                                                                    std::size_t index) {
    auto record = std::make_unique<OscilloscopeChannelSettings>();
    record->bandwidthIndex = info.bandwidths.empty() ? 0 : static_cast<std::uint32_t>(info.bandwidths.size() - 1);
    record->coupling = Common::lowestSetBitBelow(info.couplings, kCouplingCount);
    record->enabled = true;
    // The coupling indexes a table of range lists, so it is checked against the table's size
    // first. Without a usable list the range index stays 0.
    const std::vector<double>* ranges = record->coupling < kCouplingCount ? info.ranges[record->coupling] : nullptr;
    record->rangeIndex = ranges == nullptr || ranges->empty() ? 0 : static_cast<std::uint32_t>(ranges->size() - 1);
    record->safeGroundThreshold = kSafeGroundThresholdDefault;
    record->triggerEnabled = index == 0;
    record->triggerKind = Common::lowestSetBitBelow(info.triggerKinds, kTriggerKindCount);
    record->triggerLevels[0] = 0.5;
    record->triggerLevels[1] = 0.45;
    record->triggerHystereses[0] = 0.05;
    record->triggerHystereses[1] = 0.05;
    record->triggerCondition = 2;
    record->triggerTimes[0] = 0.001;
    record->triggerTimes[1] = 0.002;
    return record;
}

}  // namespace

// Writes raw defaults into settings_ first, then creates the channels, then sends the defaults
// through the setters so that the verifier can correct them. hardware_ is held for as long as
// info_ is used.
Oscilloscope::Oscilloscope(const ObjectRef<AbstractHardwareOscilloscope>& hardware, bool secondaryOpen)
    : AbstractDevice(hardware),
      hardware_(hardware),
      info_(&hardware->getOscilloscopeInfo()),
      secondaryOpen_(secondaryOpen) {
    TriggerInputs::init(info_->triggerInputs, settings_.triggerInputSettings);
    TriggerOutputs::init(info_->triggerOutputs, settings_.triggerOutputSettings);

    const bool severalResolutions = info_->resolutions.size() > 1;
    // With a single resolution there is nothing to choose, so only the off mode is offered.
    autoResolutionModes_ = severalResolutions ? kAutoResolutionModesAll : kAutoResolutionModesOff;
    autoResolutionMode_ = severalResolutions ? kAutoResolutionDefault : kAutoResolutionOff;

    settings_.measureMode = defaultMeasureMode(info_->measureModes);
    settings_.resolution = info_->resolutions.empty() ? 0 : info_->resolutions.front();
    settings_.clockSource = 1;
    settings_.recordLength = kRecordLengthDefault;
    const std::vector<double>& maxima = sampleFrequencyMaxima(settings_.measureMode);
    // The first maximum belongs to the first resolution, which was selected just above.
    settings_.sampleFrequency = maxima.empty() ? 0.0 : maxima.front();
    settings_.segmentCount = verifier().verifySegmentCount(1, settings_.recordLength);
    settings_.triggerTimeOut = kTriggerTimeOutDefault;

    // Has to come before the setters below: they verify with channelEnables_, and a changed
    // frequency walks channels_.
    createChannels();

    // Auto resolution may already be on here, so this call can also replace the first resolution
    // with another one.
    setSampleFrequency(settings_.sampleFrequency);
    setRecordLength(settings_.recordLength);
    if (settings_.measureMode == kMeasureModeBlock) {
        setSegmentCount(settings_.segmentCount);
    }
    // setSampleFrequency reaches the delay, the time-out and the trigger times only when the
    // frequency changes. They are applied here explicitly for the case where the default frequency
    // was accepted as it stood.
    setTriggerDelay(0.0);
    setTriggerTimeOut(kTriggerTimeOutDefault);
    for (const auto& channel : channels_) {
        channel->fixTriggerCondition();
        channel->reapplyTriggerTimes();
    }
}

Oscilloscope::~Oscilloscope() {
    stop();
    releaseTriggerTimeOut();
    // The worker holds a reference, so it has either ended its fetch or is this thread.
    async_.worker.end();
}

void Oscilloscope::createChannels() {
    for (std::size_t i = 0; i < info_->channels.size(); ++i) {
        const OscilloscopeChannelInfo& description = *info_->channels[i];
        channelRecords_.push_back(defaultChannelSettings(description, i));
        OscilloscopeChannelSettings& record = *channelRecords_.back();
        // The record is owned through a unique_ptr, so its address stays the same while
        // channelRecords_ grows. settings_ and the channel both refer to this one record.
        settings_.channelSettings.push_back(&record);
        channelEnables_.push_back(record.enabled);
        channels_.push_back(
            std::make_unique<OscilloscopeChannel>(*this, static_cast<std::uint16_t>(i), description, record));
    }
}

void Oscilloscope::deviceOperation() {
    hardware_->deviceOperation(&settings_);
}

// Answers the stream data rate itself and leaves every other command to the base class. The rate
// takes no input, and outputLength works both ways: a caller with a 16-byte buffer passes 16 and
// reads back the size of a double.
uint32_t Oscilloscope::io(uint32_t command, const void* input, uint32_t inputLength, void* output,
                          uint32_t* outputLength) {
    if (command != kIoStreamDataRate) {
        return AbstractDevice::io(command, input, inputLength, output, outputLength);
    }
    const double rate = info_->streamDataRateMax;
    // The null test on outputLength has to precede the read through it.
    if (input != nullptr || inputLength != 0 || output == nullptr || outputLength == nullptr ||
        *outputLength < sizeof rate) {
        return IO_INVALID_ARGUMENT;
    }
    // Copied bytewise because the caller's buffer need not be aligned for a double.
    std::memcpy(output, &rate, sizeof rate);
    *outputLength = sizeof rate;
    return IO_OK;
}

// Takes a pointer to member so that one loop serves the enabled and the trigger-enabled flags. It
// reads the records themselves, one after the other, and not the copy in channelEnables_.
std::vector<bool> Oscilloscope::channelFlags(bool OscilloscopeChannelSettings::*flag) const {
    std::vector<bool> flags;
    flags.reserve(settings_.channelSettings.size());
    for (const OscilloscopeChannelSettings* record : settings_.channelSettings) {
        flags.push_back(loadSetting(record->*flag));
    }
    return flags;
}

std::vector<bool> Oscilloscope::getChannelEnables() const {
    return channelFlags(&OscilloscopeChannelSettings::enabled);
}

bool Oscilloscope::isInputAvailable(const TriggerInput& input) const {
    return isInputAvailableForMeasureMode(input, getMeasureMode());
}

// The input makes no difference: trigger inputs work in block mode and in no other.
bool Oscilloscope::isInputAvailableForMeasureMode(const TriggerInput&, std::uint32_t measureMode) const {
    return measureMode == kMeasureModeBlock;
}

bool Oscilloscope::isInputTriggered(const TriggerInput& input) const {
    // The hardware is asked about the input only once the measurement counts as triggered.
    return isTriggered() && hardware_->isTriggerInputTriggered(input.getId());
}

// Null for an index past the last channel. The channel stays owned by the oscilloscope.
OscilloscopeChannel* Oscilloscope::getChannel(std::uint16_t index) const {
    return index < channels_.size() ? channels_[index].get() : nullptr;
}

std::vector<bool> Oscilloscope::getChannelTriggerEnables() const {
    return channelFlags(&OscilloscopeChannelSettings::triggerEnabled);
}

bool Oscilloscope::hasConnectionTest() const {
    return std::any_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->hasConnectionTest(); });
}

// The range test protects more than the mask: callers use a listed mode as an index into the
// per-mode tables of info_.
bool Oscilloscope::isMeasureModeListed(std::uint32_t mode) const {
    return mode < kMeasureModeCount && Common::hasBit(info_->measureModes, mode);
}

// An unlisted mode, or the one already set, changes nothing. Otherwise the current record length
// and sample frequency are verified again, since their limits depend on the mode.
void Oscilloscope::setMeasureMode(std::uint32_t mode) {
    if (isMeasureModeListed(mode) && mode != settings_.measureMode) {
        storeSetting(settings_.measureMode, mode);
        reapplyRecordLengthAndSampleFrequency();
    }
}

void Oscilloscope::setResolution(std::uint8_t resolution) {
    const auto& listed = info_->resolutions;
    const auto found = std::find(listed.begin(), listed.end(), resolution);
    if (found == listed.end()) {
        return;
    }
    // Choosing a listed resolution ends auto resolution, even when it is the current one. This has
    // to happen before the reapply below, where setSampleFrequency would otherwise pick a
    // resolution again and override the caller's.
    autoResolutionMode_ = kAutoResolutionOff;
    if (resolution != settings_.resolution) {
        storeSetting(settings_.resolution, resolution);
        // The index is kept alongside the value because the frequency maxima and the enhanced
        // flags are looked up by position.
        storeSetting(settings_.resolutionIndex, found - listed.begin());
        reapplyRecordLengthAndSampleFrequency();
        // setSampleFrequency finds the new index already stored and sees no resolution change, so
        // it rechecks the triggers only if the frequency moved. This call covers the other case.
        recheckChannelTriggers();
    }
}

bool Oscilloscope::isResolutionEnhanced() const {
    const auto& enhanced = info_->resolutionEnhanced;
    const std::uint32_t index = loadSetting(settings_.resolutionIndex);
    // The list of flags may be shorter than the resolutions; a missing flag counts as not
    // enhanced.
    return index < enhanced.size() && enhanced[index];
}

bool Oscilloscope::isResolutionEnhancedFor(std::uint8_t resolution) const {
    const auto& listed = info_->resolutions;
    // An unlisted resolution gives an index equal to the list's size, which the first test below
    // turns into false.
    const auto index = static_cast<std::size_t>(std::find(listed.begin(), listed.end(), resolution) - listed.begin());
    return index < listed.size() && index < info_->resolutionEnhanced.size() && info_->resolutionEnhanced[index];
}

void Oscilloscope::setAutoResolutionMode(std::uint32_t mode) {
    if (Common::hasBit(autoResolutionModes_, mode) && mode != autoResolutionMode_) {
        autoResolutionMode_ = mode;
        if (picksResolution(mode)) {
            // Requests the current frequency again so that the newly chosen mode picks its
            // resolution now. Switching auto resolution off keeps the resolution in use.
            setSampleFrequency(settings_.sampleFrequency);
        }
    }
}

// Clock sources and clock outputs work alike: an index into a mask, and one of them with a list of
// selectable frequencies.
struct Oscilloscope::ClockLine {
    std::uint32_t OscilloscopeInfo::*listed;
    // Mask of the entries that have selectable frequencies, tested with the same index as the
    // listed mask.
    std::uint32_t withFrequency;
    std::vector<double> OscilloscopeInfo::*frequencies;
    std::uint32_t OscilloscopeSettings::*selected;
    std::uint32_t OscilloscopeSettings::*frequencyIndex;
};

const Oscilloscope::ClockLine Oscilloscope::kClockSource{
    &OscilloscopeInfo::clockSources, kClockSourcesWithFrequency, &OscilloscopeInfo::clockSourceFrequencies,
    &OscilloscopeSettings::clockSource, &OscilloscopeSettings::clockSourceFrequencyIndex};
const Oscilloscope::ClockLine Oscilloscope::kClockOutput{
    &OscilloscopeInfo::clockOutputs, kClockOutputsWithFrequency, &OscilloscopeInfo::clockOutputFrequencies,
    &OscilloscopeSettings::clockOutput, &OscilloscopeSettings::clockOutputFrequencyIndex};

// An index that is not listed is ignored. The frequency index is left alone, so it still applies
// when a clock with frequencies is selected again.
void Oscilloscope::selectClock(const ClockLine& line, std::uint32_t index) {
    if (Common::hasBit(info_->*line.listed, index)) {
        storeSetting(settings_.*line.selected, index);
    }
}

const std::vector<double>& Oscilloscope::clockFrequencies(const ClockLine& line, std::uint32_t index) const {
    // An entry needs both masks. With 6 listed and 4 having frequencies, index 2 gets the list
    // while index 1 gets the empty one.
    return Common::hasBit(info_->*line.listed & line.withFrequency, index) ? info_->*line.frequencies
                                                                           : kNoFrequencies;
}

double Oscilloscope::clockFrequency(const ClockLine& line) const {
    if (!Common::hasBit(line.withFrequency, loadSetting(settings_.*line.selected))) {
        return 0.0;
    }
    return (info_->*line.frequencies).at(loadSetting(settings_.*line.frequencyIndex));
}

void Oscilloscope::setClockFrequency(const ClockLine& line, double frequency) {
    const std::vector<double>& list = info_->*line.frequencies;
    // An empty list has no nearest entry, and a clock without frequencies has nothing to set; both
    // leave the index as it is.
    if (Common::hasBit(line.withFrequency, settings_.*line.selected) && !list.empty()) {
        storeSetting(settings_.*line.frequencyIndex, Common::nearestEntryIndex(list, frequency));
    }
}

void Oscilloscope::setClockSource(std::uint32_t source) {
    selectClock(kClockSource, source);
}

const std::vector<double>& Oscilloscope::getClockSourceFrequencies() const {
    return clockFrequencies(kClockSource, getClockSource());
}

const std::vector<double>& Oscilloscope::getClockSourceFrequenciesFor(std::uint32_t source) const {
    return clockFrequencies(kClockSource, source);
}

double Oscilloscope::getClockSourceFrequency() const {
    return clockFrequency(kClockSource);
}

void Oscilloscope::setClockSourceFrequency(double frequency) {
    setClockFrequency(kClockSource, frequency);
}

void Oscilloscope::setClockOutput(std::uint32_t output) {
    selectClock(kClockOutput, output);
}

const std::vector<double>& Oscilloscope::getClockOutputFrequencies() const {
    return clockFrequencies(kClockOutput, getClockOutput());
}

const std::vector<double>& Oscilloscope::getClockOutputFrequenciesFor(std::uint32_t output) const {
    return clockFrequencies(kClockOutput, output);
}

double Oscilloscope::getClockOutputFrequency() const {
    return clockFrequency(kClockOutput);
}

void Oscilloscope::setClockOutputFrequency(double frequency) {
    setClockFrequency(kClockOutput, frequency);
}

std::uint64_t Oscilloscope::getRecordLengthMax() const {
    return getRecordLengthMaxFor(getMeasureMode());
}

std::uint64_t Oscilloscope::getRecordLengthMaxFor(std::uint32_t measureMode) const {
    // The listed test runs first, so an out-of-range mode answers 0 without touching the table.
    return isMeasureModeListed(measureMode) ? info_->recordLengthMax[measureMode] : 0;
}

// Verifies the length for the current mode, resolution and enabled channels. Reapplying the stored
// length through here is how it follows a change in any of those.
void Oscilloscope::setRecordLength(std::uint64_t length) {
    const std::uint64_t verified =
        verifyRecordLengthFor(length, settings_.measureMode, settings_.resolution, channelEnables_);
    if (verified != settings_.recordLength) {
        storeSetting(settings_.recordLength, verified);
        if (settings_.measureMode == kMeasureModeBlock) {
            // The segment count is verified against the record length, so a new length may no
            // longer allow the old count.
            storeSetting(settings_.segmentCount,
                         verifySegmentCountFor(settings_.segmentCount, settings_.measureMode, verified,
                                               channelEnables_));
        }
    }
}

std::uint64_t Oscilloscope::verifyRecordLength(std::uint64_t length) const {
    return verifyRecordLengthFor(length, getMeasureMode(), getResolution(), getChannelEnables());
}

std::uint64_t Oscilloscope::verifyRecordLengthFor(std::uint64_t length, std::uint32_t measureMode,
                                                  std::uint8_t resolution,
                                                  const std::vector<bool>& channelEnables) const {
    return isMeasureModeListed(measureMode)
               ? verifier().verifyRecordLength(length, measureMode, resolution, channelEnables)
               : 0;
}

// Entry i of the result belongs to entry i of the resolutions.
const std::vector<double>& Oscilloscope::sampleFrequencyMaxima(std::uint32_t measureMode) const {
    return isMeasureModeListed(measureMode) ? info_->sampleFrequencyMax[measureMode] : kNoMaxima;
}

double Oscilloscope::getSampleFrequencyMax() const {
    const std::vector<double>& maxima = sampleFrequencyMaxima(getMeasureMode());
    // Read once, so the branch and the loop below work with the same mode.
    const std::uint32_t autoResolutionMode = autoResolutionMode_;
    if (!picksResolution(autoResolutionMode)) {
        const std::uint32_t index = loadSetting(settings_.resolutionIndex);
        return index < maxima.size() && !info_->resolutions.empty() ? maxima[index] : 0.0;
    }
    // Takes the best maximum among the resolutions the mode may pick. For maxima 100, 200 and 500
    // with only the last enhanced, mode 1 answers 200 and mode 2 answers 500.
    double largest = 0.0;
    for (std::size_t i = 0; i < maxima.size() && i < info_->resolutions.size(); ++i) {
        const bool enhanced = i < info_->resolutionEnhanced.size() && info_->resolutionEnhanced[i];
        if (!enhanced || autoResolutionMode == 2) {
            largest = std::max(largest, maxima[i]);
        }
    }
    return largest;
}

std::uint32_t Oscilloscope::resolutionIndexFor(double frequency, const std::vector<bool>& channelEnables) const {
    const std::uint32_t current = loadSetting(settings_.resolutionIndex);
    const std::uint32_t autoResolutionMode = autoResolutionMode_;
    if (!picksResolution(autoResolutionMode)) {
        return current;
    }
    const std::uint32_t index =
        findAutoResolutionIndex(verifier(), frequency, getMeasureMode(), autoResolutionMode, channelEnables);
    // An index outside the list means no resolution to switch to, so the current one stays.
    return index < info_->resolutions.size() ? index : current;
}

// Settles the resolution first, then the record length, and verifies the frequency last, because
// its limit depends on the resolution. Values that depend on the frequency follow once it is
// stored.
void Oscilloscope::setSampleFrequency(double frequency) {
    const std::uint32_t index = resolutionIndexFor(frequency, channelEnables_);
    const bool resolutionChanged = index != settings_.resolutionIndex;
    if (resolutionChanged) {
        storeSetting(settings_.resolutionIndex, index);
        storeSetting(settings_.resolution, info_->resolutions[index]);
        // The resolution may bound the record length.
        setRecordLength(settings_.recordLength);
    }
    const double verified =
        verifySampleFrequencyFor(frequency, settings_.measureMode, settings_.resolution, channelEnables_);
    const bool frequencyChanged = verified != settings_.sampleFrequency;
    if (frequencyChanged) {
        storeSetting(settings_.sampleFrequency, verified);
        // Has to follow the store above: the delay is verified against the stored sample
        // frequency.
        setTriggerDelay(settings_.triggerDelay);
        // While the software does the timing, settings_.triggerTimeOut holds -1. Reapplying that
        // would lose the caller's time-out, so the software's value is passed instead.
        setTriggerTimeOut(softwareTimeOutArmed_ ? softwareTimeOut_ : settings_.triggerTimeOut);
    }
    if (frequencyChanged || resolutionChanged) {
        recheckChannelTriggers();
    }
    // Trigger times are reapplied for a new frequency only; a changed resolution alone needs just
    // the recheck above.
    if (frequencyChanged) {
        for (const auto& channel : channels_) {
            channel->reapplyTriggerTimes();
        }
    }
}

// Under auto resolution the request picks the resolution first, as the setter does.
double Oscilloscope::verifySampleFrequency(double frequency) const {
    const std::vector<bool> channelEnables = getChannelEnables();
    const std::uint32_t index = resolutionIndexFor(frequency, channelEnables);
    // The fallback serves an instrument without listed resolutions, where no index is valid.
    const std::uint8_t resolution = index < info_->resolutions.size() ? info_->resolutions[index] : getResolution();
    return verifySampleFrequencyFor(frequency, getMeasureMode(), resolution, channelEnables);
}

double Oscilloscope::verifySampleFrequencyFor(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                              const std::vector<bool>& channelEnables) const {
    return isMeasureModeListed(measureMode)
               ? verifier().verifySampleFrequency(frequency, measureMode, resolution, channelEnables)
               : 0.0;
}

// The verifier works on the caller's array of count entries. Unlike the single-frequency method,
// this one passes the mode on without checking that it is listed.
void Oscilloscope::verifySampleFrequenciesFor(double* frequencies, std::uint32_t count, std::uint32_t measureMode,
                                              std::uint32_t autoResolutionMode, std::uint8_t resolution,
                                              const std::vector<bool>& channelEnables) const {
    verifier().verifySampleFrequencies(frequencies, count, measureMode, autoResolutionMode, resolution,
                                       channelEnables);
}

std::uint32_t Oscilloscope::getSegmentCountMax() const {
    return getSegmentCountMaxFor(getMeasureMode());
}

std::uint32_t Oscilloscope::getSegmentCountMaxFor(std::uint32_t measureMode) const {
    return hasTriggerFor(measureMode) ? info_->segmentCountMax : 0;
}

// Reads 0 while the mode has no trigger, but the stored count is kept and shows again in block
// mode.
std::uint32_t Oscilloscope::getSegmentCount() const {
    return hasTrigger() ? loadSetting(settings_.segmentCount) : 0;
}

void Oscilloscope::setSegmentCount(std::uint32_t count) {
    if (hasTrigger()) {
        storeSetting(settings_.segmentCount, verifySegmentCountFor(count, settings_.measureMode,
                                                                   settings_.recordLength, channelEnables_));
    }
}

std::uint32_t Oscilloscope::verifySegmentCount(std::uint32_t count) const {
    return verifySegmentCountFor(count, getMeasureMode(), getRecordLength(), getChannelEnables());
}

// The enabled channels have no influence; only the mode and the record length count.
std::uint32_t Oscilloscope::verifySegmentCountFor(std::uint32_t count, std::uint32_t measureMode,
                                                  std::uint64_t recordLength, const std::vector<bool>&) const {
    return hasTriggerFor(measureMode) ? verifier().verifySegmentCount(count, recordLength) : 0;
}

void Oscilloscope::setPreSampleRatio(double ratio) {
    // A ratio out of range is ignored rather than clamped: 1.2 leaves the old value. NaN fails
    // both comparisons and is ignored too.
    if (ratio >= 0.0 && ratio <= 1.0) {
        storeSetting(settings_.preSampleRatio, ratio);
    }
}

bool Oscilloscope::hasTrigger() const {
    return hasTriggerFor(getMeasureMode());
}

// The trigger settings hang on this test: outside a listed block mode their getters answer 0 and
// their setters do nothing.
bool Oscilloscope::hasTriggerFor(std::uint32_t measureMode) const {
    return measureMode == kMeasureModeBlock && isMeasureModeListed(kMeasureModeBlock);
}

bool Oscilloscope::hasTriggerHoldOff() const {
    return hasTriggerHoldOffFor(getMeasureMode());
}

bool Oscilloscope::hasTriggerHoldOffFor(std::uint32_t measureMode) const {
    return getTriggerHoldOffCountMaxFor(measureMode) != 0;
}

std::uint64_t Oscilloscope::getTriggerHoldOffCountMax() const {
    return getTriggerHoldOffCountMaxFor(getMeasureMode());
}

std::uint64_t Oscilloscope::getTriggerHoldOffCountMaxFor(std::uint32_t measureMode) const {
    return hasTriggerFor(measureMode) ? info_->triggerHoldOffCountMax : 0;
}

std::uint64_t Oscilloscope::getTriggerHoldOffCount() const {
    return hasTriggerHoldOff() ? loadSetting(settings_.triggerHoldOffCount) : 0;
}

void Oscilloscope::setTriggerHoldOffCount(std::uint64_t count) {
    // All bits set is a value of its own to the instrument, not a request above the maximum.
    if (hasTriggerHoldOff()) {
        // With a maximum of 1000, a request for 5000 is stored as 1000, while all bits set is
        // stored unchanged.
        storeSetting(settings_.triggerHoldOffCount, count == std::numeric_limits<std::uint64_t>::max()
                                                        ? count
                                                        : std::min(count, getTriggerHoldOffCountMax()));
    }
}

bool Oscilloscope::hasTriggerDelay() const {
    return hasTriggerDelayFor(getMeasureMode(), getSampleFrequency());
}

// The delay counts as present when its maximum is above zero, so the answer can change with the
// sample frequency.
bool Oscilloscope::hasTriggerDelayFor(std::uint32_t measureMode, double sampleFrequency) const {
    return hasTriggerFor(measureMode) && getTriggerDelayMaxFor(measureMode, sampleFrequency) > 0;
}

double Oscilloscope::getTriggerDelayMax() const {
    return getTriggerDelayMaxFor(getMeasureMode(), getSampleFrequency());
}

// The limit comes from verification itself, so it cannot disagree with what setTriggerDelay would
// store.
double Oscilloscope::getTriggerDelayMaxFor(std::uint32_t measureMode, double sampleFrequency) const {
    return verifyTriggerDelayFor(kLargestReading, measureMode, sampleFrequency);
}

double Oscilloscope::getTriggerDelay() const {
    return hasTriggerDelay() ? loadSetting(settings_.triggerDelay) : 0.0;
}

void Oscilloscope::setTriggerDelay(double delay) {
    if (hasTriggerDelay()) {
        storeSetting(settings_.triggerDelay, verifyTriggerDelay(delay));
    }
}

double Oscilloscope::verifyTriggerDelay(double delay) const {
    return verifyTriggerDelayFor(delay, getMeasureMode(), getSampleFrequency());
}

double Oscilloscope::verifyTriggerDelayFor(double delay, std::uint32_t measureMode, double sampleFrequency) const {
    return verifier().verifyTriggerDelay(delay, measureMode, sampleFrequency);
}

double Oscilloscope::getTriggerTimeOut() const {
    if (!hasTrigger()) {
        return 0.0;
    }
    // Not settings_.triggerTimeOut, which reads -1 while the software does the timing.
    return callerTimeOut_;
}

// Decides who times the wait. With a hardware maximum of 10 s, a request for 60 s arms the
// software with 60 and gives the hardware -1; a time-out the hardware accepts goes to it directly,
// with the software's value at 0.
void Oscilloscope::setTriggerTimeOut(double timeOut) {
    if (!hasTrigger()) {
        return;
    }
    const double verified = verifyTriggerTimeOutFor(timeOut, kMeasureModeBlock, settings_.sampleFrequency);
    // Compares the rounded value. With a hardware maximum of 10 s, a request for 10.001 s is
    // rounded to 10 s and stays with the hardware.
    softwareTimeOutArmed_ = verified > getTriggerTimeOutHardwareMax();
    softwareTimeOut_ = softwareTimeOutArmed_ ? verified : 0.0;
    callerTimeOut_ = verified;
    // -1 lets the hardware wait while the software times.
    settings_.triggerTimeOut = softwareTimeOutArmed_ ? -1.0 : verified;
}

double Oscilloscope::verifyTriggerTimeOut(double timeOut) const {
    return verifyTriggerTimeOutFor(timeOut, getMeasureMode(), getSampleFrequency());
}

double Oscilloscope::verifyTriggerTimeOutFor(double timeOut, std::uint32_t measureMode,
                                             double sampleFrequency) const {
    if (!hasTriggerFor(measureMode)) {
        return 0.0;
    }
    const double hardwareMax = verifier().verifyTriggerTimeOut(kLargestReading, kMeasureModeBlock, sampleFrequency);
    // Zero and negative requests, such as -1, skip the software range and go to the hardware's
    // verifier below.
    if (timeOut > 0 && timeOut > hardwareMax) {
        // Capped before rounding, so that llround gets a number it can represent even for an
        // infinite request.
        const double capped = std::min(timeOut, kSoftwareTimeOutMax);
        // Rounds to whole steps: 12.3456 s is 1234.56 steps, becomes 1235 and gives 12.35 s.
        return static_cast<double>(std::llround(capped / kSoftwareTimeOutStep)) * kSoftwareTimeOutStep;
    }
    return verifier().verifyTriggerTimeOut(timeOut, kMeasureModeBlock, sampleFrequency);
}

double Oscilloscope::getTriggerTimeOutHardwareMax() const {
    return verifier().verifyTriggerTimeOut(kLargestReading, getMeasureMode(), getSampleFrequency());
}

// Refreshes the copy of the enabled flags before anything else, since the setters called next
// verify against it. The triggers are rechecked even when neither length nor frequency changed.
void Oscilloscope::reapplyAfterChannelChange() {
    for (std::size_t i = 0; i < channelEnables_.size(); ++i) {
        channelEnables_[i] = settings_.channelSettings[i]->enabled;
    }
    reapplyRecordLengthAndSampleFrequency();
    recheckChannelTriggers();
}

// Requests the stored values again so that changed limits take effect. If the frequency then picks
// another resolution, setSampleFrequency verifies the record length a second time.
void Oscilloscope::reapplyRecordLengthAndSampleFrequency() {
    setRecordLength(settings_.recordLength);
    setSampleFrequency(settings_.sampleFrequency);
}

void Oscilloscope::recheckChannelTriggers() {
    for (const auto& channel : channels_) {
        channel->recheckTriggerAvailable();
    }
}

}  // namespace Marlix
