#include "emulator/rn4/rn4acquisition.h"

#include <algorithm>
#include <cmath>

#include "emulator/behindcontroller.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr int64_t kMeanSamples = int64_t{1} << 16;
// More blocks than the largest ring the library sets up.
constexpr std::size_t kBlocksPerAdvanceMax = 40;

}  // namespace

void Rn4Acquisition::start(Rn4Plan plan) {
    InputStage stage(plan.stage);
    if (stage.ac()) {
        // The coupling capacitor has long charged to the input's mean before the start.
        double sum = 0.0;
        for (int64_t i = 0; i < kMeanSamples; ++i)
            sum += plan.volts(i);
        stage.settle(sum / static_cast<double>(kMeanSamples));
        for (int64_t i = -stage.historySamples(); i < 0; ++i)
            stage.follow(plan.volts(i));
    }
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
    stage_.emplace(std::move(stage));
    trigger_.emplace(plan_.reading.kind, plan_.reading.words);
    if (!plan_.reading.stream)
        memory_.assign(kRn4MemorySamples, 0);
    next_ = plan_.reading.stream ? 0 : kRn4FirstValid;
    triggeredAt_.reset();
    forcedAt_.reset();
    flags_ = {};
    running_ = true;
}

void Rn4Acquisition::stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

void Rn4Acquisition::force(double now) {
    std::lock_guard lock(mutex_);
    if (running_ && !triggeredAt_)
        forcedAt_ = samplesBy(now);
}

bool Rn4Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    return running_;
}

uint64_t Rn4Acquisition::samplesBy(double now) const {
    const double samples = (now - plan_.startTime) * plan_.reading.sampleFrequency;
    return samples < 0.0 ? 0 : static_cast<uint64_t>(std::floor(samples + 1e-9)) + 1;
}

void Rn4Acquisition::take(uint64_t to, bool scan) {
    const uint64_t arm = kRn4FirstValid + plan_.reading.holdOff;
    for (; next_ < to; ++next_) {
        const uint16_t word = stage_->next(next_, plan_.volts(static_cast<int64_t>(next_)));
        memory_[next_ % kRn4MemorySamples] = word;
        if (scan && trigger_->take(word, next_ >= arm)) {
            triggeredAt_ = next_++;
            flags_.channel = true;
            return;
        }
    }
}

Rn4Acquisition::Progress Rn4Acquisition::advance(double now) {
    Progress progress;
    std::lock_guard lock(mutex_);
    if (!running_)
        return progress;
    const uint64_t limit = samplesBy(now);
    const Rn4SetUpReading& reading = plan_.reading;
    if (reading.stream) {
        const uint64_t record = reading.postSamples;
        while (next_ + record <= limit && progress.blocks.size() < kBlocksPerAdvanceMax) {
            std::vector<uint8_t> block(2 * record);
            for (uint64_t i = 0; i < record; ++i, ++next_)
                putSampleWord(block, i, 2, stage_->next(next_, plan_.volts(static_cast<int64_t>(next_))));
            progress.blocks.push_back(std::move(block));
        }
        return progress;
    }
    if (!triggeredAt_) {
        // The time-out or a forced trigger ends the wait unless the input triggers first.
        const uint64_t arm = kRn4FirstValid + reading.holdOff;
        std::optional<uint64_t> other;
        if (reading.timeOut)
            other = arm + *reading.timeOut;
        if (forcedAt_)
            other = std::min(other.value_or(UINT64_MAX), std::max(arm, *forcedAt_));
        take(std::min(limit, other ? *other + 1 : limit), true);
        if (!triggeredAt_ && other && *other < limit) {
            triggeredAt_ = *other;
            (forcedAt_ && *other == std::max(arm, *forcedAt_) ? flags_.forced : flags_.timedOut) = true;
        }
        if (!triggeredAt_)
            return progress;
        progress.events.push_back(IO_EVENT_TRIGGERED);
    }
    const uint64_t end = *triggeredAt_ + reading.postSamples + 1;
    take(std::min(limit, end), false);
    if (next_ >= end) {
        running_ = false;
        progress.events.push_back(IO_EVENT_DATA_READY);
    }
    return progress;
}

Rn4TriggerFlags Rn4Acquisition::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

uint32_t Rn4Acquisition::triggerPosition() const {
    std::lock_guard lock(mutex_);
    if (!triggeredAt_)
        return 0;
    const uint64_t at = *triggeredAt_;
    return static_cast<uint32_t>(at < kRn4MemorySamples ? at : at % kRn4MemorySamples + kRn4MemorySamples);
}

bool Rn4Acquisition::readMemory(uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out) const {
    std::lock_guard lock(mutex_);
    if (memory_.empty() || (bytesPerSample != 1 && bytesPerSample != 2) || out.size() % bytesPerSample != 0)
        return false;
    for (std::size_t i = 0; i < out.size() / bytesPerSample; ++i)
        putSampleWord(out, i, bytesPerSample, memory_[(position + i) % kRn4MemorySamples]);
    return true;
}

}  // namespace Marlix::Emulator
