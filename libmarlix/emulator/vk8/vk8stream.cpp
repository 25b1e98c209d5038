/*
 * Turns an accepted streaming set-up into a running flow of sample bytes. start() checks the slots
 * and transfer size, prepares the inputs and only then takes the mutex to replace the running
 * state. advance() works out from the time passed how many cycles of slots are due, computes them
 * into pending_ and hands full transfers to the caller's send. A pace object, where the plan has
 * one, keeps this stream from running ahead of the others, so each way out of a run tells it that
 * the stream leaves.
 */
#include "emulator/vk8/vk8stream.h"

#include <algorithm>
#include <cmath>

#include "emulator/behindcontroller.h"

namespace Marlix::Emulator {
namespace {

// What the FX3's buffer for one transfer holds.
constexpr uint64_t kVk8TransferBytesMax = 0xC000;
// Bytes computed in one call, so that a stop never waits long for it.
constexpr std::size_t kVk8StreamBytesPerAdvance = std::size_t{1} << 16;
// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr int64_t kVk8MeanSamples = int64_t{1} << 16;

std::optional<uint8_t> activeChannelOfCore(const Vk8SetUpReading& reading, uint8_t core) {
    for (uint8_t c = 0; c < kVk8Channels; ++c) {
        const Vk8ChannelReading& channel = reading.channels[c];
        if (channel.enabled && std::find(channel.lanes.begin(), channel.lanes.end(), core) != channel.lanes.end())
            return c;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> vk8StreamSlots(const Vk8SetUpReading& reading, std::string& error) {
    const uint32_t active = reading.activeCount;
    if (active == 0 || active > kVk8Channels) {
        error = "a stream of " + std::to_string(active) + " channels";
        return std::nullopt;
    }
    // Only a whole number of rounds is sent: three active channels use 8 / 3 * 3 = 6 slots, two
    // for each, and the last two slots are ignored.
    const std::size_t sent = reading.slotCores.size() / active * active;
    std::vector<uint8_t> channels;
    std::array<std::size_t, kVk8Channels> shares{};
    for (std::size_t slot = 0; slot < sent; ++slot) {
        const uint8_t core = reading.slotCores[slot];
        const auto channel = activeChannelOfCore(reading, core);
        if (!channel) {
            error = "stream slot " + std::to_string(slot) + " takes core " + std::to_string(core) +
                    " of no active channel";
            return std::nullopt;
        }
        channels.push_back(*channel);
        ++shares[*channel];
    }
    // start() derives one number of samples per cycle for all channels, which holds only if their
    // shares are equal.
    for (uint8_t c = 0; c < kVk8Channels; ++c) {
        if (reading.channels[c].enabled && shares[c] != sent / active) {
            error = "the stream's slots give the active channels unequal shares";
            return std::nullopt;
        }
    }
    return channels;
}

bool Vk8Stream::start(const Vk8AcquisitionPlan& plan, std::string& error) {
    const Vk8SetUpReading& reading = plan.reading;
    // A refused start leaves the pace too, or the others could wait for a stream that never comes.
    // The state of an earlier run is untouched by a refusal.
    const auto refused = [&] {
        if (plan.streamPace)
            plan.streamPace->leaves();
        return false;
    };
    // A chain member with no channel on runs on the chain's clock and hands on nothing, so it holds
    // no other member's stream back; alone it would have nothing to run for.
    if (reading.activeCount == 0 && plan.streamPace) {
        plan.streamPace->leaves();
        std::lock_guard lock(mutex_);
        // end() leaves the pace of an earlier run before this one is marked running. With slots_
        // empty, advance() then returns without computing anything.
        end();
        running_ = true;
        startTime_ = plan.startTime;
        slots_.clear();
        pending_.clear();
        return true;
    }
    const auto channels = vk8StreamSlots(reading, error);
    if (!channels)
        return refused();
    const uint8_t bytesPerSample = reading.resolutionBits == 8 ? 1 : 2;
    const uint64_t transferBytes = uint64_t{reading.transferSamples} * bytesPerSample;
    if (transferBytes == 0 || transferBytes > kVk8TransferBytesMax) {
        error = "a stream transfer of " + std::to_string(transferBytes) + " bytes";
        return refused();
    }
    std::vector<Slot> slots;
    std::array<uint32_t, kVk8Channels> taken{};
    // The offset counts a channel's earlier slots in the cycle: channels 0, 1, 0, 1 get offsets 0,
    // 0, 1, 1.
    for (const uint8_t c : *channels)
        slots.push_back({c, taken[c]++});
    std::array<std::optional<InputStage>, kVk8Channels> stages;
    std::array<std::function<double(int64_t)>, kVk8Channels> volts;
    for (uint8_t c = 0; c < kVk8Channels; ++c) {
        if (!reading.channels[c].enabled)
            continue;
        const ChannelInput& input = plan.inputs[c];
        volts[c] = input.pinned ? input.pinned() : input.volts;
        stages[c].emplace(plan.stages[c]);
        if (stages[c]->ac()) {
            // The coupling capacitor has long charged to the input's mean before the start.
            double sum = 0.0;
            // These 65536 evaluations per AC channel run before the mutex is taken, so stop() and
            // running() need not wait for them.
            for (int64_t i = 0; i < kVk8MeanSamples; ++i)
                sum += volts[c](i);
            stages[c]->settle(sum / static_cast<double>(kVk8MeanSamples));
        }
    }
    std::lock_guard lock(mutex_);
    running_ = true;
    startTime_ = plan.startTime;
    sampleFrequency_ = reading.sampleFrequency;
    samplesPerCycle_ = static_cast<uint32_t>(slots.size() / reading.activeCount);
    slots_ = std::move(slots);
    bytesPerSample_ = bytesPerSample;
    transferBytes_ = static_cast<std::size_t>(transferBytes);
    for (std::size_t c = 0; c < kVk8Channels; ++c) {
        stages_[c].reset();
        if (stages[c])
            stages_[c].emplace(*stages[c]);
    }
    volts_ = std::move(volts);
    nextCycle_ = 0;
    pending_.clear();
    sentBytes_ = 0;
    if (pace_)
        pace_->leaves();
    pace_ = plan.streamPace;
    return true;
}

void Vk8Stream::stop() {
    std::lock_guard lock(mutex_);
    end();
}

// The caller must hold mutex_, since this changes shared state without locking.
void Vk8Stream::end() {
    running_ = false;
    if (pace_)
        pace_->leaves();
    pace_.reset();
}

// Time covered by sent transfers only, not by pending_. Four 2-byte channels in eight slots make
// 16 bytes and two samples per cycle, so 16000 bytes at 1 MHz are 1000 cycles, or 2 ms. slots_
// must not be empty, or this divides by zero.
double Vk8Stream::sentSeconds() const {
    const double cycles =
        static_cast<double>(sentBytes_) / static_cast<double>(slots_.size() * bytesPerSample_);
    return cycles * samplesPerCycle_ / sampleFrequency_;
}

bool Vk8Stream::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void Vk8Stream::appendCycle(uint64_t cycle) {
    for (const Slot& slot : slots_) {
        // With two samples per cycle, cycle 3 and offset 1 give sample 7. Cycles and offsets both
        // rise, so each channel's stage gets its samples in order.
        const uint64_t sample = cycle * samplesPerCycle_ + slot.offset;
        const uint16_t word = stages_[slot.channel]->next(sample, volts_[slot.channel](static_cast<int64_t>(sample)));
        const std::size_t index = pending_.size() / bytesPerSample_;
        pending_.resize(pending_.size() + bytesPerSample_);
        putSampleWord(pending_, index, bytesPerSample_, word);
    }
}

Vk8StreamProgress Vk8Stream::advance(double now, const Send& send) {
    Vk8StreamProgress progress;
    std::lock_guard lock(mutex_);
    if (!running_ || now < startTime_ || slots_.empty())
        return progress;
    // The samples of each channel taken by now, in whole cycles.
    const auto taken = static_cast<uint64_t>(std::floor((now - startTime_) * sampleFrequency_ + 1e-9)) + 1;
    // The sample at the start time itself counts, hence the + 1: 5 µs at 1 MHz make 6 samples, or
    // three cycles of two. The 1e-9 saves a sample whose product rounds to just below a whole
    // number.
    const uint64_t cycles = taken / samplesPerCycle_;
    const std::size_t cycleBytes = slots_.size() * bytesPerSample_;
    const auto othersBehind = [this] {
        const std::optional<double> others = pace_ ? pace_->othersReached() : std::nullopt;
        return others && sentSeconds() > *others;
    };
    if (othersBehind())
        return progress;
    // Cycles beyond the budget are not lost: nextCycle_ keeps the position and the next call goes
    // on from there.
    for (std::size_t budget = kVk8StreamBytesPerAdvance; nextCycle_ < cycles && budget >= cycleBytes;
         budget -= cycleBytes) {
        appendCycle(nextCycle_++);
        if (pending_.size() < transferBytes_)
            continue;
        // send runs with mutex_ held, so a stop() from another thread waits until it returns.
        if (!send(std::span<const uint8_t>(pending_).first(transferBytes_))) {
            end();
            pending_.clear();
            progress.refused = true;
            return progress;
        }
        ++progress.transfers;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(transferBytes_));
        sentBytes_ += transferBytes_;
        if (pace_)
            pace_->reached(sentSeconds());
        if (othersBehind())
            break;
    }
    return progress;
}

}  // namespace Marlix::Emulator
