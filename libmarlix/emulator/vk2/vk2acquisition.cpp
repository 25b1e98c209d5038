#include "emulator/vk2/vk2acquisition.h"

#include <utility>

#include "platform/driverioctl.h"

namespace Marlix::Emulator {

uint8_t Vk2TriggerFlags::registerValue() const {
    return static_cast<uint8_t>((channels & 0x0F) | (forced ? 0x20 : 0) | (timedOut ? 0x40 : 0));
}

void Vk2Acquisition::start(Vk2Plan plan) {
    const Vk2SetUpReading& reading = plan.reading;
    std::lock_guard lock(mutex_);
    block_.stop();
    flags_ = {};
    triggeredAt_.reset();
    stalled_ = !(reading.sampleFrequency > 0.0);
    if (stalled_)
        return;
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

void Vk2Acquisition::stop() {
    std::lock_guard lock(mutex_);
    block_.stop();
    stalled_ = false;
}

void Vk2Acquisition::force(double now) {
    std::lock_guard lock(mutex_);
    block_.force(now);
}

bool Vk2Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    return block_.running() || stalled_;
}

void Vk2Acquisition::deferSamples(bool defer) {
    std::lock_guard lock(mutex_);
    block_.deferSamples(defer);
}

std::vector<uint8_t> Vk2Acquisition::advance(double now) {
    std::vector<uint8_t> events;
    std::lock_guard lock(mutex_);
    if (stalled_)
        return events;
    for (const BlockStep& step : block_.advance(now, {})) {
        if (step.kind == BlockStep::Kind::Triggered) {
            triggeredAt_ = step.trigger.sample;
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
    return events;
}

Vk2TriggerFlags Vk2Acquisition::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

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
