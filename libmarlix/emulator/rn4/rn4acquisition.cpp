/*
 * Runs one measurement at a time, either a block handed to block_ or a stream kept in stream_;
 * start ends the previous one before it picks. The caller then passes the emulated time to advance
 * for a block's events, or to nextStreamBlock for a stream's samples. One mutex covers both modes
 * and the trigger record, which outlasts stop and is cleared by the next start.
 */
#include "emulator/rn4/rn4acquisition.h"

#include <cmath>
#include <utility>

#include "emulator/behindcontroller.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr int64_t kRn4MeanSamples = int64_t{1} << 16;

}  // namespace

void Rn4Acquisition::start(Rn4Plan plan) {
    const Rn4SetUpReading& reading = plan.reading;
    std::lock_guard lock(mutex_);
    block_.stop();
    stream_.reset();
    flags_ = {};
    triggeredAt_.reset();
    if (reading.stream) {
        Stream& stream = stream_.emplace();
        stream.startTime = plan.startTime;
        stream.sampleFrequency = reading.sampleFrequency;
        stream.record = reading.postSamples;
        // pinned, where set, is called once here, and the function it gives serves the whole
        // stream.
        stream.volts = plan.input.pinned ? plan.input.pinned() : plan.input.volts;
        stream.stage.emplace(plan.stage);
        if (stream.stage->ac()) {
            // The coupling capacitor has long charged to the input's mean before the start.
            double sum = 0.0;
            for (int64_t i = 0; i < kRn4MeanSamples; ++i)
                sum += stream.volts(i);
            stream.stage->settle(sum / static_cast<double>(kRn4MeanSamples));
        }
        return;
    }
    BlockPlan block;
    block.startTime = plan.startTime;
    block.sampleFrequency = reading.sampleFrequency;
    block.segmentLength = kRn4MemorySamples;
    block.firstValid = kRn4FirstValid;
    block.holdOff = reading.holdOff;
    block.postSamples = reading.postSamples;
    block.timeOut = reading.timeOut;
    // Only input is moved out of plan, so reading, a reference into plan, stays valid for the word
    // trigger built after it.
    block.memories.push_back({plan.stage, std::move(plan.input), WordTrigger(reading.kind, reading.words)});
    block_.start(std::move(block));
}

void Rn4Acquisition::stop() {
    std::lock_guard lock(mutex_);
    block_.stop();
    stream_.reset();
}

bool Rn4Acquisition::force(double now) {
    std::lock_guard lock(mutex_);
    return block_.force(now);
}

bool Rn4Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    // A stream has no end of its own, so it stays pending until stop or the next start.
    return block_.running() || stream_.has_value();
}

void Rn4Acquisition::deferSamples(bool defer) {
    std::lock_guard lock(mutex_);
    block_.deferSamples(defer);
}

Rn4Acquisition::Progress Rn4Acquisition::advance(double now) {
    Progress progress;
    std::lock_guard lock(mutex_);
    if (stream_)
        return progress;
    // One call can pass both the trigger and the end; the events keep the order of the steps.
    for (const BlockStep& step : block_.advance(now, {})) {
        if (step.kind == BlockStep::Kind::Triggered) {
            triggeredAt_ = step.trigger.sample;
            flags_.channel = step.trigger.source == BlockTrigger::Source::Channel;
            flags_.forced = step.trigger.source == BlockTrigger::Source::Forced;
            flags_.timedOut = step.trigger.source == BlockTrigger::Source::TimedOut;
            progress.events.push_back(IO_EVENT_TRIGGERED);
        } else if (step.kind == BlockStep::Kind::Complete) {
            progress.events.push_back(IO_EVENT_DATA_READY);
        }
    }
    return progress;
}

std::optional<std::vector<uint8_t>> Rn4Acquisition::nextStreamBlock(double now) {
    std::lock_guard lock(mutex_);
    if (!stream_ || now < stream_->startTime)
        return std::nullopt;
    Stream& s = *stream_;
    // The samples taken by now.
    const auto taken = static_cast<uint64_t>(std::floor((now - s.startTime) * s.sampleFrequency + 1e-9)) + 1;
    // The + 1 in taken counts sample 0, due at startTime itself, and the 1e-9 keeps a product just
    // under a whole number from losing a sample. At 1000 Hz and 0.002 s after the start, taken is
    // 3: samples 0 to 2. A record goes out only when it is complete.
    if (s.next + s.record > taken)
        return std::nullopt;
    std::vector<uint8_t> block(2 * s.record);
    // next moves on with each sample, so successive blocks join without a gap and the stage sees
    // the samples in order. Each call sends one record at most; a caller that has fallen behind
    // calls again until none comes.
    for (uint64_t i = 0; i < s.record; ++i, ++s.next)
        putSampleWord(block, i, 2, s.stage->next(s.next, s.volts(static_cast<int64_t>(s.next))));
    return block;
}

Rn4TriggerFlags Rn4Acquisition::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

uint32_t Rn4Acquisition::triggerPosition() const {
    std::lock_guard lock(mutex_);
    // 0 stands for no trigger yet as well as for a trigger at sample 0.
    if (!triggeredAt_)
        return 0;
    const uint64_t at = *triggeredAt_;
    // With a memory of N words, sample 5 gives 5, while samples N + 5 and 2N + 5 both give N + 5.
    return static_cast<uint32_t>(at < kRn4MemorySamples ? at : at % kRn4MemorySamples + kRn4MemorySamples);
}

bool Rn4Acquisition::readMemory(uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    // Memory 0 is the one that start sets up.
    return block_.read(0, position, bytesPerSample, out);
}

}  // namespace Marlix::Emulator
