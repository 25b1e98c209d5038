/*
 * Emulates block measurements on an instrument that only streams. A block start turns the settings
 * into stream settings, resets the emulation state and starts the wrapped instrument, whose
 * data-ready events then drive the work. Each event reads one stream block, searches it for the
 * trigger and copies the useful samples into one ring per enabled channel; once the record is full
 * the stream is stopped and the listeners are told. Reading data unrolls the rings so that the
 * record begins at its first pre-sample. The state is shared between the caller's thread and the
 * event's thread under one mutex, and in other measure modes calls and events pass through to the
 * wrapped instrument.
 */
#include "hardware/hardwareoscilloscopevirtualblockmode.h"

#include "base/rawsamples.h"
#include "hardware/hardwareoscilloscopeverifyvirtualblockmode.h"
#include "hardware/oscilloscopesettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Marlix {

namespace {

// The mode number is both the bit position in measureModes and the index into the per-mode limits.
constexpr std::uint32_t kBlockModeBit = 1u << kMeasureModeBlock;
// 1,048,576 samples per channel, since the rings are held in this process's memory.
constexpr std::uint64_t kRecordLengthMax = 1u << 20;
constexpr std::uint64_t kTriggerKindsSupported = 0xF;
// Bits 0 and 2; a condition's number is its bit position.
constexpr std::uint32_t kWindowConditions = 0x5;  // none and longer than
constexpr std::uint32_t kRawTypeSigned16 = 3;
// A marker, not a count: start replaces it by the number of pre-samples.
constexpr std::uint64_t kHoldOffAllPreSamples = UINT64_MAX;

// Copies field by field because the inputs, outputs and channels are held by unique_ptr. They are
// cloned, so addBlockMode can narrow the channel triggers without touching the wrapped
// instrument's record. A field added to OscilloscopeInfo must be added here too, or the copy keeps
// its default.
OscilloscopeInfo copyOf(const OscilloscopeInfo& from) {
    OscilloscopeInfo to;
    to.measureModes = from.measureModes;
    to.resolutions = from.resolutions;
    to.resolutionEnhanced = from.resolutionEnhanced;
    to.clockSources = from.clockSources;
    to.clockSourceFrequencies = from.clockSourceFrequencies;
    to.clockOutputs = from.clockOutputs;
    to.clockOutputFrequencies = from.clockOutputFrequencies;
    to.recordLengthMax = from.recordLengthMax;
    to.sampleFrequencyMax = from.sampleFrequencyMax;
    to.sampleFrequencyMin = from.sampleFrequencyMin;
    to.segmentCountMax = from.segmentCountMax;
    to.streamDataRateMax = from.streamDataRateMax;
    to.triggerHoldOffCountMax = from.triggerHoldOffCountMax;
    for (const auto& input : from.triggerInputs) {
        to.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(*input));
    }
    for (const auto& output : from.triggerOutputs) {
        to.triggerOutputs.push_back(std::make_unique<TriggerOutputInfo>(*output));
    }
    for (const auto& channel : from.channels) {
        to.channels.push_back(std::make_unique<OscilloscopeChannelInfo>(*channel));
    }
    to.streamBufferSize = from.streamBufferSize;
    return to;
}

// What the stream-only record looks like once block mode runs on top of the stream.
void addBlockMode(OscilloscopeInfo& info) {
    info.measureModes |= kBlockModeBit;
    std::uint64_t& blockLengthMax = info.recordLengthMax[kMeasureModeBlock];
    // A missing or larger limit becomes the maximum; a smaller one that is already there is kept.
    if (blockLengthMax < 1 || blockLengthMax > kRecordLengthMax) {
        blockLengthMax = kRecordLengthMax;
    }
    // The samples come from the stream, so block mode can run no faster or slower than the stream
    // does.
    info.sampleFrequencyMax[kMeasureModeBlock] = info.sampleFrequencyMax[kMeasureModeStream];
    info.sampleFrequencyMin[kMeasureModeBlock] = info.sampleFrequencyMin[kMeasureModeStream];
    // Uses the limit after the correction above, so the hold-off can be as long as the longest
    // record.
    info.triggerHoldOffCountMax = blockLengthMax;
    for (const auto& channel : info.channels) {
        channel->triggerKinds &= kTriggerKindsSupported;
        auto& conditions = channel->triggerConditions;
        for (std::uint32_t kind = 0; kind < conditions.size(); ++kind) {
            // Kinds 2 and 3 keep what they already had of the two window conditions; the other
            // kinds end up with no condition bits.
            const bool window = kind == 2 || kind == 3;
            conditions[kind] = window ? conditions[kind] & kWindowConditions : 0;
        }
    }
}

std::uint64_t nearestCount(double x) {
    return std::isnan(x) || x <= 0.0 ? 0 : static_cast<std::uint64_t>(std::min(std::round(x), 1.8e19));
}

}  // namespace

// The record must be copied and extended before the channel states are sized from it. The listener
// comes last, so that events find a finished object.
HardwareOscilloscopeVirtualBlockMode::HardwareOscilloscopeVirtualBlockMode(
    const ObjectRef<AbstractHardwareOscilloscope>& streamOnly)
    : AbstractHardwareOscilloscope(0), wrapped_(streamOnly) {
    deviceInfo() = wrapped_->getDeviceInfo();
    oscilloscopeInfo() = copyOf(wrapped_->getOscilloscopeInfo());
    addBlockMode(oscilloscopeInfo());
    channels_.resize(oscilloscopeInfo().channels.size());
    // The verifier receives the extended record of this object for block mode and the wrapped
    // verifier for what the stream decides.
    installVerify(new HardwareOscilloscopeVerifyVirtualBlockMode(
        &getOscilloscopeInfo(),
        ObjectRef<AbstractHardwareOscilloscopeVerify>(wrapped_->getOscilloscopeVerify())));
    followRemovalOf(*wrapped_);
    // Held weakly: once this object's destruction has begun the wrapped events no longer reach it.
    wrapped_->addListener(&HardwareOscilloscopeVirtualBlockMode::onWrappedEvent, this);
}

// Undoes the two registrations of the constructor. The listener is identified by the same function
// and object pointer it was added with.
HardwareOscilloscopeVirtualBlockMode::~HardwareOscilloscopeVirtualBlockMode() {
    wrapped_->removeListener(
        HardwareListener{&HardwareOscilloscopeVirtualBlockMode::onWrappedEvent, static_cast<void*>(this)});
    stopFollowingRemovalOf(*wrapped_);
}

// The self pointer is the one given to addListener. Data events go through the emulation first;
// other events are passed on with their value unchanged.
void HardwareOscilloscopeVirtualBlockMode::onWrappedEvent(void* self, AbstractHardware*,
                                                          std::uint32_t eventId, std::uint32_t value) {
    auto* wrapper = static_cast<HardwareOscilloscopeVirtualBlockMode*>(self);
    switch (eventId) {
        case kHardwareEventDataReady:
            wrapper->notifyDataReady();
            break;
        case kHardwareEventDataOverflow:
            wrapper->notifyDataOverflow();
            break;
        default:
            wrapper->notifyListeners(eventId, value);
            break;
    }
}

// Handles one stream block under the lock and tells the listeners only after releasing it, because
// they may call getData or start, which take the same lock.
void HardwareOscilloscopeVirtualBlockMode::notifyDataReady() {
    std::string failure;
    // Starts as true so that outside emulation the event simply goes on to the listeners; during
    // emulation the block's outcome replaces it.
    bool complete = true;
    bool triggered = false;
    {
        std::unique_lock lock(mutex_);
        // A start on another thread is still writing the wrapped hardware's state; a start on
        // this thread has returned before the next event can come.
        startDone_.wait(lock, [this] { return !state_.starting; });
        if (state_.emulating) {
            // Events still on their way after the record is full, stopped or failed are dropped,
            // so listeners hear of a record once.
            if (state_.complete || state_.stopRequested || state_.wrappedStopped || state_.failed) {
                return;
            }
            try {
                triggered = processBlock();
            } catch (const std::exception& e) {
                // Stays set until the next block start resets the state, so later blocks of this
                // measurement are ignored.
                state_.failed = true;
                failure = e.what();
            }
            complete = state_.complete;
            if (complete) {
                // Set before the listeners hear of it: one of them may start the next measurement.
                state_.wrappedStopped = true;
                // The wrapped hardware never calls back into this object from its stop.
                wrapped_->stop();
            }
        }
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "libmarlix: emulated block measurement failed: %s\n", failure.c_str());
    }
    // A short record can trigger and fill within one block; the trigger is then reported before
    // the data.
    if (triggered) {
        AbstractHardwareOscilloscope::notifyTriggered();
    }
    if (complete) {
        AbstractHardwareOscilloscope::notifyDataReady();
    }
}

// The lock covers only the test, so listeners are again called without it. Overflows before the
// record is complete, or outside emulation, are passed on.
void HardwareOscilloscopeVirtualBlockMode::notifyDataOverflow() {
    {
        std::lock_guard lock(mutex_);
        // The stream may overflow after it has delivered the whole record; that record is good.
        if (state_.emulating && state_.complete) {
            return;
        }
    }
    AbstractHardwareOscilloscope::notifyDataOverflow();
}

// Takes one block from the stream and returns true only for the block in which the trigger is
// found. The caller holds mutex_. Exceptions from here are caught in notifyDataReady and end the
// measurement as failed.
bool HardwareOscilloscopeVirtualBlockMode::processBlock() {
    Emulation& s = state_;
    // The ring positions below are taken modulo the record length, so zero must not get past this
    // point.
    if (s.recordLength == 0) {
        return false;
    }
    // Done at the first block rather than in start, because the raw type and raw value range are
    // read from the wrapped instrument, which sets its channel state while starting.
    if (s.firstBlock) {
        for (std::uint16_t channel = 0; channel < channels_.size(); ++channel) {
            ChannelEmulation& record = channels_[channel];
            if (record.enabled && record.ring.empty()) {
                record.rawSize = Common::dataRawTypeSize(wrapped_->getDataRawType(channel));
                record.ring.resize(record.rawSize * s.recordLength);
            }
            if (record.triggerOn && !record.evaluator) {
                createTriggerDetectorLocked(channel);
            }
        }
    }
    std::vector<void*> buffers(channels_.size(), nullptr);
    for (std::uint16_t channel = 0; channel < channels_.size(); ++channel) {
        ChannelEmulation& record = channels_[channel];
        if (record.enabled) {
            // Rounds the byte count up to whole 16-bit elements: 5 samples of 1 byte need 3.
            // Widening first keeps the product from overflowing 32 bits.
            record.block.resize((std::uint64_t{record.rawSize} * s.streamBlockLength + 1) / 2);
            buffers[channel] = record.block.data();
        }
    }
    const std::uint32_t delivered =
        wrapped_->getData(buffers.data(), static_cast<std::uint16_t>(buffers.size()), 0, s.streamBlockLength);
    // Cleared only after the set-up has succeeded, and even if the stream delivered nothing.
    s.firstBlock = false;
    // A stopped stream delivers nothing; a short block is taken as it is.
    const std::uint64_t length = std::min(delivered, s.streamBlockLength);
    if (length == 0) {
        return false;
    }
    const bool triggeredBefore = s.triggered;

    std::uint64_t offset = 0;
    std::uint64_t copyCount = 0;
    if (!s.triggered) {
        const std::uint64_t t = searchTrigger(length);
        if (t < length) {
            for (std::uint16_t channel = 0; channel < channels_.size(); ++channel) {
                deleteTriggerDetector(channel);
            }
            s.triggered = true;
            // Example with a record of 100, 40 pre-samples and blocks of 50: the first block has
            // no trigger and leaves 40 samples in the ring. If the second triggers at t = 10, then
            // p = 10, offset = 0 and the trigger lands at ring index 50.
            const std::uint64_t p = std::min(t, s.preSampleCount);
            offset = t - p;
            s.triggerRingIndex = (s.writeIndex + p) % s.recordLength;
            // The counter now covers the p pre-samples copied from this block as well. In the
            // example 60 becomes 70: 50 come from this block and 20 from the next, wrapping over
            // the 10 oldest pre-samples.
            s.postRemaining += p;
            s.validPreSampleCount = std::min(s.validPreSampleCount + p, s.preSampleCount);
            copyCount = std::min(length - offset, s.postRemaining);
        } else {
            // Only what can still belong to the record is kept.
            s.validPreSampleCount = std::min(s.validPreSampleCount + length, s.preSampleCount);
            // Keeps the newest samples: of a block of 50 with 40 pre-samples, samples 10 to 49 are
            // copied.
            copyCount = std::min(length, s.preSampleCount);
            offset = length - copyCount;
        }
    } else {
        copyCount = std::min(length, s.postRemaining);
    }
    copyToRings(offset, copyCount);
    if (s.triggered) {
        s.postRemaining -= copyCount;
        // Looked at only once triggered, because with a pre-sample ratio of 1 the counter is
        // already 0 at the start.
        s.complete = s.postRemaining == 0;
    }
    return s.triggered && !triggeredBefore;
}

// Returns the trigger's index within the block, or length if there is none. Hold-off comes first,
// then a forced trigger, then the earlier of time-out and channel triggers. The hold-off and
// time-out counters carry over from block to block.
std::uint64_t HardwareOscilloscopeVirtualBlockMode::searchTrigger(std::uint64_t length) {
    Emulation& s = state_;
    // A hold-off of 120 with blocks of 50 leaves 70, then 20; in the third block the search begins
    // at h = 20.
    if (s.holdOffRemaining > length) {
        s.holdOffRemaining -= length;
        return length;
    }
    const std::uint64_t h = s.holdOffRemaining;
    s.holdOffRemaining = 0;
    if (h >= length) {
        return length;
    }
    // A forced trigger takes the first sample after the hold-off, ahead of time-out and channels.
    if (forceTriggerRequested_.load()) {
        s.forced = true;
        return h;
    }
    std::uint64_t limit = length;
    if (s.hasTimeOut) {
        // The time-out starts to run after the hold-off. If it ends exactly with the block, the
        // rest becomes 0 and it fires at the first sample of the next block.
        if (s.timeOutRemaining < length - h) {
            limit = h + s.timeOutRemaining;
        } else {
            s.timeOutRemaining -= length - h;
        }
    }
    std::uint64_t found = length;
    // An entry equal to length means the channel had no hit, as no real index reaches it.
    std::vector<std::uint64_t> hits(channels_.size(), length);
    for (std::uint16_t channel = 0; channel < channels_.size(); ++channel) {
        ChannelEmulation& record = channels_[channel];
        if (!record.evaluator) {
            continue;
        }
        requireSigned16(channel);
        std::uint32_t index = 0;
        // Every evaluator sees the whole span, so each keeps its state for the next block.
        if (record.evaluator->evaluate(record.block.data() + h, static_cast<std::uint32_t>(length - h),
                                       index)) {
            hits[channel] = h + index;
            found = std::min(found, h + index);
        }
    }
    // A hit counts only before the time-out; on the same sample the time-out wins. Channels that
    // hit on the very same sample are all marked, those hitting later are not.
    if (found < limit) {
        for (std::uint16_t channel = 0; channel < channels_.size(); ++channel) {
            channels_[channel].triggered = hits[channel] == found;
        }
        return found;
    }
    // Without a time-out in this block limit equals length, which tells the caller that nothing
    // was found.
    s.timedOut = limit < length;
    return limit;
}

// Appends samples to the rings in up to two pieces. With a record of 100 and writeIndex 90, 30
// samples go to 90 to 99 and 0 to 19, leaving writeIndex at 20. The count must not exceed the
// record length, which the limits in processBlock ensure.
void HardwareOscilloscopeVirtualBlockMode::copyToRings(std::uint64_t offset, std::uint64_t count) {
    Emulation& s = state_;
    if (count == 0) {
        return;
    }
    const std::uint64_t untilEnd = std::min(count, s.recordLength - s.writeIndex);
    for (ChannelEmulation& record : channels_) {
        if (!record.enabled || record.ring.empty()) {
            continue;
        }
        const std::uint64_t size = record.rawSize;
        const auto* from = reinterpret_cast<const std::uint8_t*>(record.block.data()) + offset * size;
        std::memcpy(record.ring.data() + s.writeIndex * size, from, untilEnd * size);
        std::memcpy(record.ring.data(), from + untilEnd * size, (count - untilEnd) * size);
    }
    // One index serves the rings of all channels, so it moves only after the loop.
    s.writeIndex = (s.writeIndex + count) % s.recordLength;
}

// The detectors read the blocks as signed 16-bit samples, so another raw type is refused before
// they are made or used.
void HardwareOscilloscopeVirtualBlockMode::requireSigned16(std::uint16_t channel) {
    if (wrapped_->getDataRawType(channel) != kRawTypeSigned16) {
        throw std::runtime_error("Unknown DataType!");
    }
}

// Does nothing without a detector, so the raw type is checked only for channels that have one.
void HardwareOscilloscopeVirtualBlockMode::deleteTriggerDetector(std::uint16_t channel) {
    ChannelEmulation& record = channels_[channel];
    if (!record.evaluator) {
        return;
    }
    requireSigned16(channel);
    record.evaluator.reset();
}

// The caller must hold mutex_. Any earlier detector is dropped, and the new one uses the trigger
// settings and sample frequency stored by start.
void HardwareOscilloscopeVirtualBlockMode::createTriggerDetectorLocked(std::uint16_t channel) {
    deleteTriggerDetector(channel);
    requireSigned16(channel);
    // The raw limits arrive as 64-bit values; the cast keeps the low 16 bits, so
    // 0xFFFFFFFFFFFF8000 becomes -32768.
    const auto rawMin = static_cast<std::int16_t>(wrapped_->getDataRawValueMin(channel));
    const auto rawMax = static_cast<std::int16_t>(wrapped_->getDataRawValueMax(channel));
    ChannelEmulation& record = channels_[channel];
    record.evaluator = makeVirtualBlockModeTrigger(record.trigger, rawMin, rawMax, state_.sampleFrequency);
}

void HardwareOscilloscopeVirtualBlockMode::createTriggerDetector(std::uint16_t channel) {
    std::lock_guard lock(mutex_);
    if (channel < channels_.size()) {
        createTriggerDetectorLocked(channel);
    }
}

// The detector still belongs to the channel state: it goes away when the trigger is found or a new
// block measurement starts, so the pointer must not be kept.
const AbstractVirtualBlockModeTrigger* HardwareOscilloscopeVirtualBlockMode::triggerDetector(
    std::uint16_t channel) const {
    std::lock_guard lock(mutex_);
    return channel < channels_.size() ? channels_[channel].evaluator.get() : nullptr;
}

// The stream a block start asks of the wrapped instrument: blocks of a tenth of a second.
OscilloscopeSettings HardwareOscilloscopeVirtualBlockMode::streamOf(const OscilloscopeSettings& block) const {
    // Null entries are added as disabled, so that positions still match channel numbers.
    std::vector<bool> enabledChannels;
    for (const OscilloscopeChannelSettings* cs : block.channelSettings) {
        enabledChannels.push_back(cs != nullptr && cs->enabled);
    }
    OscilloscopeSettings stream = block;
    stream.measureMode = kMeasureModeStream;
    // At 1 MHz this asks for 100,000 samples, which the wrapped verifier may adjust.
    stream.recordLength = static_cast<std::uint32_t>(wrapped_->getOscilloscopeVerify()->verifyRecordLength(
        nearestCount(block.sampleFrequency / 10.0), kMeasureModeStream, block.resolution, enabledChannels));
    // Pre-samples, hold-off and time-out are counted in this class, so the stream runs without
    // them.
    stream.preSampleRatio = 0.0;
    stream.triggerHoldOffCount = 0;
    stream.triggerDelay = 0.0;
    stream.triggerTimeOut = 0.0;
    return stream;
}

// Asks about the same stream settings that start would use, so both judge the same request.
bool HardwareOscilloscopeVirtualBlockMode::takesStart(const OscilloscopeSettings& settings) {
    return wrapped_->takesStart(settings.measureMode == kMeasureModeBlock ? streamOf(settings) : settings);
}

bool HardwareOscilloscopeVirtualBlockMode::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    if (settings == nullptr) {
        return false;
    }
    if (settings->measureMode != kMeasureModeBlock) {
        {
            // With emulation off, events, data and trigger queries go straight to or from the
            // wrapped instrument.
            std::lock_guard lock(mutex_);
            state_.emulating = false;
        }
        return wrapped_->start(settings, prepareOnly);
    }
    const std::vector<OscilloscopeChannelSettings*>& channelSettings = settings->channelSettings;
    bool anyChannelTrigger = false;
    for (const OscilloscopeChannelSettings* cs : channelSettings) {
        anyChannelTrigger = anyChannelTrigger || (cs != nullptr && cs->triggerEnabled);
    }
    const OscilloscopeSettings stream = streamOf(*settings);
    const double sampleFrequency = settings->sampleFrequency;
    const auto streamBlockLength = static_cast<std::uint32_t>(stream.recordLength);
    const std::uint64_t recordLength = settings->recordLength;
    // 1,000 samples at a ratio of 0.25 give 250 pre-samples, leaving 750 to follow. A ratio above
    // 1 is held to the whole record, a negative one gives 0.
    const std::uint64_t preSampleCount =
        std::min(recordLength, nearestCount(static_cast<double>(recordLength) * settings->preSampleRatio));

    {
        std::lock_guard lock(mutex_);
        // A data-ready byte of the previous stream may still be on its way: the whole state is
        // written under the lock.
        Emulation& s = state_;
        s = Emulation{};
        s.emulating = true;
        s.firstBlock = true;
        s.sampleFrequency = sampleFrequency;
        s.recordLength = recordLength;
        s.preSampleCount = preSampleCount;
        s.anyChannelTrigger = anyChannelTrigger;
        // Without any channel trigger the record is taken at once (after the hold-off), as a
        // free-running block measurement takes it; with one a negative time-out waits for ever.
        s.hasTimeOut = !anyChannelTrigger || settings->triggerTimeOut >= 0.0;
        // Turned into samples: 0.5 s at 10 kHz is 5,000. Without a channel trigger it is 0, so the
        // first sample after the hold-off triggers and isTimeOutTriggered reports true.
        s.timeOutRemaining =
            anyChannelTrigger && s.hasTimeOut ? saturatingMultiply(sampleFrequency, settings->triggerTimeOut) : 0;
        s.streamBlockLength = streamBlockLength;
        // Waiting for the full number of pre-samples means that the trigger, when it comes, has a
        // complete history before it.
        s.holdOffRemaining = settings->triggerHoldOffCount == kHoldOffAllPreSamples
                                 ? preSampleCount
                                 : settings->triggerHoldOffCount;
        s.postRemaining = recordLength - preSampleCount;
        for (std::size_t channel = 0; channel < channels_.size(); ++channel) {
            ChannelEmulation& record = channels_[channel];
            // Emptied here and sized again at the first block, because the raw sample size may
            // have changed.
            record.ring = {};
            record.evaluator.reset();
            record.triggered = false;
            const OscilloscopeChannelSettings* cs =
                channel < channelSettings.size() ? channelSettings[channel] : nullptr;
            record.enabled = cs != nullptr && cs->enabled;
            // The enabled flag is tested first, as it also proves that cs is not null.
            record.triggerOn = record.enabled && anyChannelTrigger && cs->triggerEnabled;
            if (record.triggerOn) {
                record.trigger.kind = cs->triggerKind;
                std::copy(std::begin(cs->triggerLevels), std::end(cs->triggerLevels), record.trigger.levels);
                std::copy(std::begin(cs->triggerHystereses), std::end(cs->triggerHystereses),
                          record.trigger.hystereses);
                record.trigger.condition = cs->triggerCondition;
                std::copy(std::begin(cs->triggerTimes), std::end(cs->triggerTimes), record.trigger.times);
            }
        }
        // Drops a request left over from an earlier measurement, which would otherwise trigger
        // this one at once.
        forceTriggerRequested_ = false;
        // Blocks wait until the wrapped start is back: it writes the channel state they are read with.
        s.starting = true;
    }

    bool started = false;
    try {
        // Called without mutex_; events that arrive meanwhile wait on startDone_ instead.
        started = wrapped_->start(&stream, prepareOnly);
    } catch (...) {
        // Needed on this path too: with starting left set, notifyDataReady and stop would wait for
        // ever.
        endStarting(false);
        throw;
    }
    endStarting(started);
    return started;
}

// A failed start counts as already stopped, so a later stop returns false and stray events are
// ignored. Both an event and a stop may be waiting, hence notify_all.
void HardwareOscilloscopeVirtualBlockMode::endStarting(bool started) {
    {
        std::lock_guard lock(mutex_);
        state_.starting = false;
        state_.wrappedStopped = !started;
    }
    startDone_.notify_all();
}

// Waits for a start in progress, then stops the stream at most once per block measurement. It
// returns false if the stream has already been stopped, for instance by the completed record.
bool HardwareOscilloscopeVirtualBlockMode::stop() {
    std::unique_lock lock(mutex_);
    startDone_.wait(lock, [this] { return !state_.starting; });
    if (!state_.emulating) {
        lock.unlock();
        return wrapped_->stop();
    }
    state_.stopRequested = true;
    if (state_.wrappedStopped) {
        return false;
    }
    state_.wrappedStopped = true;
    // Under the lock, so that a block completing meanwhile cannot stop the stream a second time.
    return wrapped_->stop();
}

// Only records the request; true means accepted, and the next block's search acts on it. Requests
// during the hold-off or after the trigger are refused.
bool HardwareOscilloscopeVirtualBlockMode::forceTrigger() {
    std::unique_lock lock(mutex_);
    if (!state_.emulating) {
        lock.unlock();
        return wrapped_->forceTrigger();
    }
    if (state_.triggered || state_.holdOffRemaining != 0) {
        return false;
    }
    forceTriggerRequested_ = true;
    return true;
}

std::uint32_t HardwareOscilloscopeVirtualBlockMode::getData(void* const* buffers, std::uint16_t bufferCount,
                                                            std::uint32_t start, std::uint32_t count) {
    std::unique_lock lock(mutex_);
    if (!state_.emulating) {
        lock.unlock();
        return wrapped_->getData(buffers, bufferCount, start, count);
    }
    const Emulation& s = state_;
    if (start >= s.recordLength) {
        return 0;
    }
    // Never beyond the record: the ring holds no more.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, s.recordLength - start));
    // Finds the ring index of the requested sample, counted from the first pre-sample. With a
    // record of 100, 40 pre-samples and the trigger at index 10, start 0 gives 70. Adding the
    // record length before subtracting keeps the unsigned sum from dropping below zero.
    const std::uint64_t first =
        (start + s.recordLength + s.triggerRingIndex - s.preSampleCount) % s.recordLength;
    // The part up to the ring's end is copied first, the rest from its beginning.
    const std::uint64_t untilEnd = std::min<std::uint64_t>(s.recordLength - first, n);
    const std::size_t channels = std::min<std::size_t>(bufferCount, channels_.size());
    // Channels with a null buffer or no ring are skipped, and a null array copies nothing; the
    // sample count is returned all the same.
    for (std::size_t channel = 0; channel < channels && buffers != nullptr; ++channel) {
        const ChannelEmulation& record = channels_[channel];
        if (buffers[channel] == nullptr || record.ring.empty()) {
            continue;
        }
        const std::uint64_t size = record.rawSize;
        auto* to = static_cast<std::uint8_t*>(buffers[channel]);
        std::memcpy(to, record.ring.data() + first * size, untilEnd * size);
        std::memcpy(to + untilEnd * size, record.ring.data(), (n - untilEnd) * size);
    }
    return n;
}

// Can be less than requested: a trigger at sample 10 of the first block with 40 pre-samples asked
// for gives 10, and only the 10 samples just before the trigger were recorded.
std::uint64_t HardwareOscilloscopeVirtualBlockMode::getValidPreSampleCount() {
    std::unique_lock lock(mutex_);
    if (state_.emulating) {
        return state_.validPreSampleCount;
    }
    lock.unlock();
    return wrapped_->getValidPreSampleCount();
}

// Both flags are needed, so that the answer is false until the trigger has been taken.
bool HardwareOscilloscopeVirtualBlockMode::isTimeOutTriggered() {
    std::unique_lock lock(mutex_);
    if (state_.emulating) {
        return state_.triggered && state_.timedOut;
    }
    lock.unlock();
    return wrapped_->isTimeOutTriggered();
}

bool HardwareOscilloscopeVirtualBlockMode::isForceTriggered() {
    std::unique_lock lock(mutex_);
    if (state_.emulating) {
        return state_.triggered && state_.forced;
    }
    lock.unlock();
    return wrapped_->isForceTriggered();
}

// After a forced trigger or a time-out no channel is marked, since only a channel hit in
// searchTrigger sets the flag. Channels out of range answer false.
bool HardwareOscilloscopeVirtualBlockMode::isChannelTriggered(std::uint16_t channel) {
    std::unique_lock lock(mutex_);
    if (state_.emulating) {
        return state_.triggered && channel < channels_.size() && channels_[channel].triggered;
    }
    lock.unlock();
    return wrapped_->isChannelTriggered(channel);
}

// The rings hold the stream's raw samples byte for byte, so the wrapped instrument's raw range and
// type describe emulated records too.
std::uint64_t HardwareOscilloscopeVirtualBlockMode::getDataRawValueMin(std::uint16_t channel) {
    return wrapped_->getDataRawValueMin(channel);
}
std::uint64_t HardwareOscilloscopeVirtualBlockMode::getDataRawValueZero(std::uint16_t channel) {
    return wrapped_->getDataRawValueZero(channel);
}
std::uint64_t HardwareOscilloscopeVirtualBlockMode::getDataRawValueMax(std::uint16_t channel) {
    return wrapped_->getDataRawValueMax(channel);
}
bool HardwareOscilloscopeVirtualBlockMode::isRangeMaxReachable(std::uint16_t channel) {
    return wrapped_->isRangeMaxReachable(channel);
}
std::uint32_t HardwareOscilloscopeVirtualBlockMode::getDataRawType(std::uint16_t channel) {
    return wrapped_->getDataRawType(channel);
}
std::uint64_t HardwareOscilloscopeVirtualBlockMode::getSampleMemorySize() {
    return wrapped_->getSampleMemorySize();
}
std::uint64_t HardwareOscilloscopeVirtualBlockMode::getTriggerPosition() {
    return wrapped_->getTriggerPosition();
}
void HardwareOscilloscopeVirtualBlockMode::setTriggerPosition(std::uint64_t position) {
    wrapped_->setTriggerPosition(position);
}

// Passed on with the caller's buffers in any measure mode, without taking mutex_.
HardwareIoResult HardwareOscilloscopeVirtualBlockMode::hardwareIo(std::uint32_t id, const void* input,
                                                                  std::uint32_t inputLength, void* output,
                                                                  std::uint32_t* outputLength) {
    return wrapped_->hardwareIo(id, input, inputLength, output, outputLength);
}

// The text record belongs to the wrapped instrument; the emulation keeps no copy of it.
bool HardwareOscilloscopeVirtualBlockMode::hasTextRecord() const {
    return wrapped_->hasTextRecord();
}
bool HardwareOscilloscopeVirtualBlockMode::readTextRecord(std::string& text) {
    return wrapped_->readTextRecord(text);
}
bool HardwareOscilloscopeVirtualBlockMode::writeTextRecord(std::string_view text) {
    return wrapped_->writeTextRecord(text);
}

}  // namespace Marlix
