/*
 * Samples the enabled channels one record at a time as emulated time passes. start builds the
 * input stages from the plan and sets the sample counter back to zero, nextBlock works out at most
 * one record under mutex_ alone, and deliver hands it over under deliveryMutex_. stages_ and
 * inputs_ run in parallel, packed without gaps, so with only channel 1 on both hold it at index 0.
 * Where both locks are needed, deliveryMutex_ is taken first.
 */
#include "emulator/vk7/vk7stream.h"

#include <algorithm>
#include <cmath>

#include "emulator/behindcontroller.h"

namespace Marlix::Emulator {
namespace {

// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr uint64_t kVk7MeanSamples = uint64_t{1} << 20;

}  // namespace

bool Vk7Stream::start(const Vk7AcquisitionPlan& plan, std::string& error) {
    const Vk7SetUpReading& reading = plan.reading;
    const Measurement& measurement = reading.measurement;
    // Each refusal comes before the locks are taken, so a stream that already runs goes on
    // undisturbed.
    const auto refuse = [&](std::string why) {
        error = std::move(why);
        if (plan.streamPace)
            plan.streamPace->leaves();
        return false;
    };
    // Written as a negated comparison so that a rate that is not a number is refused too.
    if (measurement.recordLength == 0 || !(measurement.sampleFrequency > 0.0))
        return refuse("a stream of records of " + std::to_string(measurement.recordLength) + " samples");
    // Built in locals before locking, as settling an AC stage can take up to 1048576 samples per
    // channel.
    std::vector<Vk7InputStage> stages;
    std::vector<ChannelInput> inputs;
    for (int ch = 0; ch < 2; ++ch) {
        if (!reading.channels[ch].enabled)
            continue;
        stages.emplace_back(plan.stages[ch]);
        inputs.push_back(plan.inputs[ch]);
        // The coupling capacitor has long charged to the input's mean.
        if (stages.back().ac()) {
            const uint64_t count = std::min(measurement.recordLength, kVk7MeanSamples);
            double sum = 0.0;
            for (uint64_t i = 0; i < count; ++i)
                sum += inputs.back().volts(static_cast<int64_t>(i));
            stages.back().settle(sum / static_cast<double>(count));
        }
    }
    // A chain member with no channel on runs on the chain's clock and hands on nothing; alone it
    // would have nothing to run for.
    if (stages.empty() && !plan.streamPace)
        return refuse("a stream of no channel");
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard lock(mutex_);
    // The old stream's pace leaves before the new one replaces it; the new number then makes
    // deliver drop blocks of the old stream.
    endLocked();
    ++number_;
    pace_ = plan.streamPace;
    running_ = true;
    startTime_ = plan.startTime;
    sampleFrequency_ = measurement.sampleFrequency;
    recordLength_ = measurement.recordLength;
    bytesPerSample_ = reading.resolutionBits > 8 ? 2 : 1;
    stages_ = std::move(stages);
    inputs_ = std::move(inputs);
    next_ = 0;
    // Handing on nothing, it holds no other member's stream back.
    if (stages_.empty())
        endPace();
    return true;
}

void Vk7Stream::stop() {
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard lock(mutex_);
    endLocked();
}

void Vk7Stream::endLocked() {
    running_ = false;
    endPace();
}

void Vk7Stream::endPace() {
    if (pace_)
        pace_->leaves();
    pace_.reset();
}

// fill runs with deliveryMutex_ held but not mutex_, so nextBlock and running can go on meanwhile
// while start and stop wait. fill must therefore not call start or stop itself.
bool Vk7Stream::deliver(uint64_t stream, std::span<const uint8_t> bytes,
                        const std::function<bool(std::span<const uint8_t>)>& fill) {
    std::lock_guard delivery(deliveryMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!running_ || stream != number_)
            return true;
    }
    if (fill(bytes))
        return true;
    // The stream cannot have been replaced since the check above, because start needs
    // deliveryMutex_.
    std::lock_guard lock(mutex_);
    endLocked();
    return false;
}

bool Vk7Stream::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::optional<Vk7Stream::Block> Vk7Stream::nextBlock(double now) {
    std::lock_guard lock(mutex_);
    if (!running_ || now < startTime_ || stages_.empty())
        return std::nullopt;
    // The samples taken by now.
    const auto taken = static_cast<uint64_t>(std::floor((now - startTime_) * sampleFrequency_ + 1e-9)) + 1;
    if (next_ + recordLength_ > taken)
        return std::nullopt;
    if (pace_) {
        const std::optional<double> others = pace_->othersReached();
        if (others && static_cast<double>(next_) / sampleFrequency_ > *others)
            return std::nullopt;
    }
    const std::size_t groupBytes = stages_.size() * bytesPerSample_;
    std::vector<uint8_t> block(recordLength_ * groupBytes);
    std::size_t item = 0;
    for (uint64_t i = next_; i < next_ + recordLength_; ++i) {
        for (std::size_t m = 0; m < stages_.size(); ++m)
            putSampleWord(block, item++, bytesPerSample_, stages_[m].next(i, inputs_[m].volts(static_cast<int64_t>(i))));
    }
    // Moves on when the block is made, not when it is delivered, so a dropped block is not made
    // again. A caller that is behind gets one record per call.
    next_ += recordLength_;
    if (pace_)
        pace_->reached(static_cast<double>(next_) / sampleFrequency_);
    return Block{number_, std::move(block)};
}

}  // namespace Marlix::Emulator
