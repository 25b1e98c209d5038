/*
 * Runs one measurement at a time, as a block in block_ or as a stream in stream_, with stalled_
 * marking one started without a usable clock. start replaces whatever ran before; the caller then
 * drives time by passing now, to advance for a block or to nextStreamBlock for a stream. advance
 * also records the trigger's source and sample, which flags and triggerPosition report until the
 * next start. Each public method of Vk2Acquisition takes mutex_, and startStream relies on start
 * holding it already.
 */
#include "emulator/vk2/vk2acquisition.h"

#include <cmath>
#include <utility>

#include "emulator/triggerbus.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr int64_t kVk2MeanSamples = int64_t{1} << 16;

}  // namespace

// Channels 0 and 2 firing together give 0x05, a forced trigger 0x20 and a time-out 0x40.
uint8_t Vk2TriggerFlags::registerValue() const {
    return static_cast<uint8_t>((channels & 0x0F) | (externalOrCombined ? 0x10 : 0) | (forced ? 0x20 : 0) |
                                (timedOut ? 0x40 : 0));
}

void Vk2Acquisition::start(Vk2Plan plan) {
    const Vk2SetUpReading& reading = plan.reading;
    std::lock_guard lock(mutex_);
    block_.stop();
    stream_.reset();
    flags_ = {};
    triggeredAt_.reset();
    // The negated comparison makes NaN stall as well as zero and negative frequencies.
    stalled_ = !(reading.sampleFrequency > 0.0);
    if (stalled_)
        return;
    if (reading.stream) {
        startStream(plan);
        return;
    }
    BlockPlan block;
    block.startTime = plan.startTime;
    block.sampleFrequency = reading.sampleFrequency;
    block.segmentLength = kVk2MemorySamples;
    block.firstValid = kVk2FirstValid;
    block.holdOff = reading.holdOff;
    block.postSamples = reading.postSamples;
    block.timeOut = reading.timeOut;
    for (BlockMemoryPlan& channel : plan.channels)
        block.memories.push_back(std::move(channel));
    block_.start(std::move(block));
}

void Vk2Acquisition::startStream(Vk2Plan& plan) {
    const Vk2SetUpReading& reading = plan.reading;
    Stream& stream = stream_.emplace();
    stream.startTime = plan.startTime;
    stream.sampleFrequency = reading.sampleFrequency;
    stream.record = reading.postSamples;
    // Each byte of the set-up's lanes holds two lanes, the low half first: 0x10 gives lane 0, then
    // lane 1, so channel 0's low byte goes out before its high byte.
    for (std::size_t i = 0; i < reading.laneCount / 2u && i < reading.lanes.size(); ++i) {
        for (const uint8_t lane : {static_cast<uint8_t>(reading.lanes[i] & 0x0F), static_cast<uint8_t>(reading.lanes[i] >> 4)}) {
            const std::size_t channel = lane / 2u;
            if (channel >= plan.channels.size() || !plan.channels[channel].stage)
                continue;
            stream.lanes.push_back(lane);
            // A second lane of the same channel shares the stage made for the first, so that the
            // stage takes each sample once.
            if (stream.stages[channel])
                continue;
            const ChannelInput& input = plan.channels[channel].input;
            stream.volts[channel] = input.pinned ? input.pinned() : input.volts;
            stream.stages[channel].emplace(*plan.channels[channel].stage);
            if (stream.stages[channel]->ac()) {
                // The coupling capacitor has long charged to the input's mean before the start.
                double sum = 0.0;
                for (int64_t k = 0; k < kVk2MeanSamples; ++k)
                    sum += stream.volts[channel](k);
                stream.stages[channel]->settle(sum / static_cast<double>(kVk2MeanSamples));
            }
        }
    }
}

std::optional<std::vector<uint8_t>> Vk2Acquisition::nextStreamBlock(double now) {
    std::lock_guard lock(mutex_);
    if (stalled_ || !stream_)
        return std::nullopt;
    Stream& s = *stream_;
    if (now < s.startTime || s.lanes.empty())
        return std::nullopt;
    // The samples taken by now.
    const auto taken = static_cast<uint64_t>(std::floor((now - s.startTime) * s.sampleFrequency + 1e-9)) + 1;
    if (s.next + s.record > taken)
        return std::nullopt;
    std::vector<uint8_t> block;
    block.reserve(s.record * s.lanes.size());
    for (uint64_t i = 0; i < s.record; ++i, ++s.next) {
        std::array<uint16_t, 4> words{};
        // Each stage runs once per sample, and the lanes then cut their bytes from the finished
        // word: 0x1234 on channel 1 gives 0x34 for lane 2 and 0x12 for lane 3.
        for (std::size_t ch = 0; ch < words.size(); ++ch)
            if (s.stages[ch])
                words[ch] = s.stages[ch]->next(s.next, s.volts[ch](static_cast<int64_t>(s.next)));
        for (const uint8_t lane : s.lanes)
            block.push_back(static_cast<uint8_t>(words[lane / 2u] >> (8 * (lane % 2u))));
    }
    return block;
}

// Leaves flags_ and triggeredAt_ alone, so the last trigger can still be read; start clears them.
void Vk2Acquisition::stop() {
    std::lock_guard lock(mutex_);
    block_.stop();
    stream_.reset();
    stalled_ = false;
}

bool Vk2Acquisition::force(double now, const BlockAcquisition::ModelTriggers& external,
                           const BlockAcquisition::OwnTriggersFrom& ownFrom,
                           const BlockAcquisition::OwnTriggersUpTo& ownUpTo) {
    std::lock_guard lock(mutex_);
    return !stream_ && block_.force(now, external, ownFrom, ownUpTo);
}

std::optional<OwnTriggersBound> Vk2Acquisition::settledOwnTriggersAt(double now) const {
    std::lock_guard lock(mutex_);
    return settledOwnTriggers(block_, now);
}

// A stalled measurement counts as pending, since it ends only by stop or a new start.
bool Vk2Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    return block_.running() || stream_.has_value() || stalled_;
}

void Vk2Acquisition::deferSamples(bool defer) {
    std::lock_guard lock(mutex_);
    block_.deferSamples(defer);
}

Vk2Acquisition::Progress Vk2Acquisition::advance(double now, const BlockAcquisition::ModelTriggers& external,
                                                 const BlockAcquisition::OwnTriggersFrom& ownFrom,
                                                 const BlockAcquisition::OwnTriggersUpTo& ownUpTo) {
    Progress progress;
    std::vector<uint8_t>& events = progress.events;
    std::lock_guard lock(mutex_);
    if (stalled_)
        return progress;
    if (stream_)
        return progress;
    for (const BlockStep& step : block_.advance(now, external, ownFrom, ownUpTo)) {
        if (step.kind == BlockStep::Kind::Triggered) {
            triggeredAt_ = step.trigger.sample;
            progress.trigger = step.trigger;
            flags_.externalOrCombined = step.trigger.source == BlockTrigger::Source::Model;
            flags_.channels = step.trigger.source == BlockTrigger::Source::Channel
                                  ? static_cast<uint8_t>(step.trigger.memoriesFired)
                                  : 0;
            flags_.forced = step.trigger.source == BlockTrigger::Source::Forced;
            flags_.timedOut = step.trigger.source == BlockTrigger::Source::TimedOut;
            events.push_back(IO_EVENT_TRIGGERED);
        } else if (step.kind == BlockStep::Kind::Complete) {
            events.push_back(IO_EVENT_DATA_READY);
        }
    }
    return progress;
}

Vk2TriggerFlags Vk2Acquisition::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

// Zero stands for no trigger as well as for one at sample 0. With M for kVk2MemorySamples, sample
// 5 gives 5, while M + 5 and 3M + 5 both give M + 5: a result of M or more says the memory has
// wrapped.
uint32_t Vk2Acquisition::triggerPosition() const {
    std::lock_guard lock(mutex_);
    if (!triggeredAt_)
        return 0;
    const uint64_t at = *triggeredAt_;
    return static_cast<uint32_t>(at < kVk2MemorySamples ? at : at % kVk2MemorySamples + kVk2MemorySamples);
}

bool Vk2Acquisition::readMemory(uint8_t channel, uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    return block_.read(channel, position, bytesPerSample, out);
}

}  // namespace Marlix::Emulator
