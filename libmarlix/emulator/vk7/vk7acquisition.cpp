#include "emulator/vk7/vk7acquisition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint64_t kFirstValid = 24;
constexpr uint32_t kWaitForEver = 0x80000000;
// The most samples one memory holds.
constexpr uint64_t kMemorySamples = uint64_t{1} << 26;
// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr uint64_t kMeanSamples = uint64_t{1} << 20;
constexpr uint16_t kSegmentsLeft = 10;
constexpr uint16_t kStamp = 22;
constexpr std::array<uint16_t, 14> kSegmentBytes = {1, 2, 3, 4, 5, 9, 12, 13, 14, 15, 16, 20, 22, 23};

bool covers(uint16_t address, std::size_t count, uint16_t reg) {
    return reg >= address && static_cast<std::size_t>(reg - address) < count;
}

}  // namespace

bool Vk7Acquisition::start(Vk7AcquisitionPlan plan, std::vector<std::string>& notes, std::string& error) {
    const Vk7SetUpReading& reading = plan.reading;
    if (reading.measurement.stream) {
        error = "a stream set-up is the stream's (vk7stream.h)";
        return false;
    }
    const bool single = reading.singleChannelInterleave;
    const uint64_t slice = single ? reading.memoryLength : reading.memoryLength / 2;
    if (slice == 0 || reading.segments == 0 || reading.memoryLength % 8 != 0) {
        error = "no memory of " + std::to_string(reading.memoryLength) + " samples in " +
                std::to_string(reading.segments) + " segments: it takes whole granules and one segment at least";
        return false;
    }
    if (slice * reading.segments > kMemorySamples) {
        error = "the memory holds " + std::to_string(kMemorySamples) + " samples per channel";
        return false;
    }
    std::vector<int> channels;
    if (single)
        channels = {reading.channels[0].enabled ? 0 : 1};
    else
        channels = {0, 1};

    std::lock_guard lock(mutex_);
    reading_ = reading;
    startTime_ = plan.startTime;
    slice_ = slice;
    channelOfMemory_ = channels;
    stages_.clear();
    inputs_.clear();
    triggers_.clear();
    deferred_.clear();
    deferring_ = defer_;
    memory_.assign(channels.size(), std::vector<uint16_t>(slice * reading.segments, 0));
    for (const int channel : channels) {
        if (reading.channels[channel].enabled)
            stages_.emplace_back(std::in_place, plan.stages[channel]);
        else
            stages_.emplace_back();
        inputs_.push_back(plan.inputs[channel]);
        triggers_.emplace_back(reading.channels[channel].trigger);
        if (!triggers_.back().note().empty())
            notes.push_back("channel " + std::to_string(channel) + ": " + triggers_.back().note());
    }
    running_ = true;
    segment_ = 0;
    segmentStart_ = 0;
    trigger_.reset();
    end_ = 0;
    generated_ = 0;
    contiguous_ = false;
    runEnd_.reset();
    forcedAt_.reset();
    // Edges fired for later stay for the measurements to come.
    std::erase_if(edges_, [&plan](const Edge& edge) { return edge.seconds < plan.startTime; });
    segments_.clear();
    segmentStarts_.clear();
    readSegment_ = 0;
    return true;
}

void Vk7Acquisition::stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

void Vk7Acquisition::force(double now) {
    std::lock_guard lock(mutex_);
    if (running_ && !trigger_)
        forcedAt_ = sampleAt(now);
}

void Vk7Acquisition::fireExternal(int input, double seconds, bool rising) {
    std::lock_guard lock(mutex_);
    if (input >= 0 && input < 3)
        edges_.push_back({input, seconds, rising});
}

void Vk7Acquisition::deferSamples(bool defer) {
    std::lock_guard lock(mutex_);
    defer_ = defer;
}

bool Vk7Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    return running_;
}

uint64_t Vk7Acquisition::sampleAt(double seconds) const {
    const double samples = (seconds - startTime_) * reading_.measurement.sampleFrequency;
    return samples <= 0.0 ? 0 : static_cast<uint64_t>(std::ceil(samples - 1e-9));
}

uint64_t Vk7Acquisition::armSample() const {
    return segmentStart_ + kFirstValid + reading_.measurement.preSamples;
}

std::optional<uint64_t> Vk7Acquisition::generatorEvent(const Vk7GeneratorTiming& timing, int input) const {
    const uint64_t arm = armSample();
    std::optional<uint64_t> sample;
    if (input == 0) {
        sample = sampleAt(timing.start);
    } else if (input == 1) {
        if (timing.end)
            sample = sampleAt(*timing.end);
    } else if (timing.period > 0.0) {
        const double armTime = startTime_ + static_cast<double>(arm) / reading_.measurement.sampleFrequency;
        double period = std::max(0.0, std::floor((armTime - timing.start) / timing.period));
        for (sample = sampleAt(timing.start + period * timing.period); *sample < arm;
             sample = sampleAt(timing.start + period * timing.period))
            period += 1.0;
    }
    if (!sample || *sample < arm)
        return std::nullopt;
    return sample;
}

std::optional<Vk7Acquisition::Candidate> Vk7Acquisition::earliestOther(
    const std::optional<Vk7GeneratorTiming>& generator) const {
    const uint64_t arm = armSample();
    std::optional<Candidate> best;
    // Ties go to the source considered first.
    const auto consider = [&best](uint64_t sample, Vk7TriggerSource source, int input) {
        if (best && best->sample <= sample)
            return;
        Candidate candidate;
        candidate.sample = sample;
        candidate.trigger.source = source;
        candidate.trigger.input = input;
        best = candidate;
    };
    for (int input = 0; input < 3; ++input) {
        if (generator && (reading_.triggerInputs >> (5 + input) & 1) != 0)
            if (const auto sample = generatorEvent(*generator, input))
                consider(*sample, Vk7TriggerSource::Generator, input);
    }
    for (const Edge& edge : edges_) {
        const bool enabled = (reading_.triggerInputs >> edge.input & 1) != 0;
        const bool rising = (reading_.triggerInputsOfKind0 >> edge.input & 1) != 0;
        const uint64_t sample = sampleAt(edge.seconds);
        if (enabled && edge.rising == rising && sample >= arm)
            consider(sample, Vk7TriggerSource::External, edge.input);
    }
    if (forcedAt_)
        consider(std::max(arm, *forcedAt_), Vk7TriggerSource::Forced, 0);
    if (reading_.timeOutGranules != kWaitForEver)
        consider(arm + uint64_t{reading_.timeOutGranules} * reading_.granule, Vk7TriggerSource::TimedOut, 0);
    return best;
}

bool Vk7Acquisition::scanning() const {
    for (std::size_t m = 0; m < triggers_.size(); ++m)
        if (stages_[m] && triggers_[m].evaluates())
            return true;
    return false;
}

bool Vk7Acquisition::waitIsStill() const {
    for (std::size_t m = 0; m < stages_.size(); ++m) {
        if (!stages_[m])
            continue;
        if (stages_[m]->ac())
            return false;
        if (!triggers_[m].evaluates())
            continue;
        const std::optional<double> volts = inputs_[m].steady ? inputs_[m].steady() : std::nullopt;
        const auto words = volts ? stages_[m]->wordRange(*volts) : std::nullopt;
        if (!words || !triggers_[m].stillFor(words->first, words->second))
            return false;
    }
    return true;
}

std::optional<Vk7Acquisition::Candidate> Vk7Acquisition::generate(uint64_t limit, bool scan) {
    if (generated_ >= limit)
        return std::nullopt;
    // Only the last round of the memory before the trigger can stay in it, and the trigger comes
    // at limit at the earliest (one more sample for a trigger of no post-trigger samples).
    if (scan && limit - generated_ > slice_ + 1 && waitIsStill()) {
        generated_ = limit - slice_ - 1;
        contiguous_ = false;
    }
    const Run run = nextRun(limit);
    contiguous_ = true;
    std::optional<Candidate> found;
    if (!scan && deferring_) {
        deferred_.push_back(run);
    } else {
        takeDeferred();
        found = take(run, scan);
    }
    generated_ = found ? found->sample + 1 : limit;
    runEnd_ = generated_;
    return found;
}

Vk7Acquisition::Run Vk7Acquisition::nextRun(uint64_t limit) const {
    Run run;
    run.from = generated_;
    run.to = limit;
    run.firstSlot = uint64_t{segment_} * slice_;
    run.segmentStart = segmentStart_;
    run.contiguous = contiguous_;
    run.runEnd = runEnd_;
    for (std::size_t m = 0; m < stages_.size(); ++m)
        run.volts.push_back(inputs_[m].pinned ? inputs_[m].pinned() : inputs_[m].volts);
    return run;
}

void Vk7Acquisition::takeDeferred() {
    for (const Run& run : deferred_)
        take(run, false);
    deferred_.clear();
}

std::optional<Vk7Acquisition::Candidate> Vk7Acquisition::take(const Run& run, bool scan) {
    if (!run.contiguous) {
        const uint64_t count = std::min(slice_, kMeanSamples);
        const auto first = static_cast<int64_t>(run.from);
        for (std::size_t m = 0; m < stages_.size(); ++m) {
            if (!stages_[m] || !stages_[m]->ac())
                continue;
            // The capacitor follows the input over the gap since the last run, or, after a longer
            // one, charges to the input's mean and follows its history.
            const int64_t history = std::min(stages_[m]->historySamples(), kVk7InputHistory);
            int64_t from = first - history;
            if (run.runEnd && first - static_cast<int64_t>(*run.runEnd) <= history) {
                from = static_cast<int64_t>(*run.runEnd);
            } else {
                double sum = 0.0;
                for (uint64_t i = 0; i < count; ++i)
                    sum += run.volts[m](first + static_cast<int64_t>(i));
                stages_[m]->settle(sum / static_cast<double>(count));
            }
            for (int64_t i = from; i < first; ++i)
                stages_[m]->follow(run.volts[m](i));
        }
    }
    const uint64_t arm = armSample();
    for (uint64_t i = run.from; i < run.to; ++i) {
        const uint64_t slot = run.firstSlot + (i - run.segmentStart) % slice_;
        std::array<bool, 2> fired{};
        for (std::size_t m = 0; m < stages_.size(); ++m) {
            if (!stages_[m])
                continue;
            const uint16_t word = stages_[m]->next(i, run.volts[m](static_cast<int64_t>(i)));
            memory_[m][slot] = word;
            if (scan && triggers_[m].take(word, i >= arm))
                fired[static_cast<std::size_t>(channelOfMemory_[m])] = true;
        }
        if (fired[0] || fired[1]) {
            Candidate candidate;
            candidate.sample = i;
            candidate.trigger.source = Vk7TriggerSource::Channel;
            candidate.trigger.channel0 = fired[0];
            candidate.trigger.channel1 = fired[1];
            return candidate;
        }
    }
    return std::nullopt;
}

void Vk7Acquisition::takeTrigger(const Candidate& candidate, std::vector<uint8_t>& events) {
    trigger_ = candidate;
    trigger_->trigger.sample = candidate.sample - segmentStart_;
    const Vk7TriggerLayout layout{reading_.clockMode, reading_.divider, reading_.singleChannelInterleave,
                                  reading_.granule, reading_.memoryLength};
    triggerRegisters_ = encodeVk7Trigger(trigger_->trigger, layout, segmentStart_);
    end_ = candidate.sample + uint64_t{reading_.postTriggerGranules} * reading_.granule;
    forcedAt_.reset();
    if (reading_.triggerEvent)
        events.push_back(IO_EVENT_TRIGGERED);
}

std::vector<uint8_t> Vk7Acquisition::advance(double now, std::optional<Vk7GeneratorTiming> generator) {
    std::vector<uint8_t> events;
    std::lock_guard lock(mutex_);
    if (!running_ || now < startTime_)
        return events;
    // The samples taken by now.
    const auto limit =
        static_cast<uint64_t>(std::floor((now - startTime_) * reading_.measurement.sampleFrequency + 1e-9)) + 1;
    while (running_) {
        if (!trigger_) {
            std::optional<Candidate> candidate = earliestOther(generator);
            if (scanning()) {
                const uint64_t first = segmentStart_ + kFirstValid;
                if (generated_ < first) {
                    generated_ = first;
                    contiguous_ = false;
                }
                const uint64_t until = candidate ? std::min(limit, candidate->sample + 1) : limit;
                if (const auto found = generate(until, true))
                    candidate = found;
            }
            if (!candidate || candidate->sample >= limit)
                break;
            takeTrigger(*candidate, events);
        }
        const uint64_t from = std::max(segmentStart_ + kFirstValid, end_ > slice_ ? end_ - slice_ : 0);
        if (generated_ < from) {
            generated_ = from;
            contiguous_ = false;
        }
        generate(std::min(limit, end_), false);
        if (limit < end_)
            break;
        segments_.push_back(triggerRegisters_);
        segmentStarts_.push_back(segmentStart_);
        trigger_.reset();
        segmentStart_ = end_;
        if (++segment_ == reading_.segments) {
            running_ = false;
            events.push_back(IO_EVENT_DATA_READY);
        }
    }
    return events;
}

std::vector<uint64_t> Vk7Acquisition::segmentStarts() const {
    std::lock_guard lock(mutex_);
    return segmentStarts_;
}

std::optional<uint8_t> Vk7Acquisition::registerByte(uint16_t address) const {
    std::lock_guard lock(mutex_);
    if (address == kSegmentsLeft || address == kSegmentsLeft + 1) {
        const auto left = static_cast<uint16_t>(reading_.segments - std::min<std::size_t>(segments_.size(), reading_.segments));
        return static_cast<uint8_t>(address == kSegmentsLeft ? left : left >> 8);
    }
    if (std::find(kSegmentBytes.begin(), kSegmentBytes.end(), address) == kSegmentBytes.end())
        return std::nullopt;
    // A segment's trigger registers hold from its trigger on, before its memory is complete.
    const Vk7SegmentRegisters* segment = nullptr;
    if (readSegment_ < segments_.size())
        segment = &segments_[readSegment_];
    else if (trigger_)
        segment = &triggerRegisters_;
    else if (!segments_.empty())
        segment = &segments_.back();
    if (segment == nullptr)
        return uint8_t{0};
    const auto& bytes = segment->bytes;
    const auto found = bytes.find(address);
    return found == bytes.end() ? uint8_t{0} : found->second;
}

void Vk7Acquisition::registersRead(uint16_t address, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (covers(address, count, kSegmentsLeft))
        readSegment_ = 0;
    if (covers(address, count, kStamp))
        ++readSegment_;
}

bool Vk7Acquisition::readMemory(uint8_t selector, uint32_t address, uint32_t offset, uint8_t bytesPerSample,
                                std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    takeDeferred();
    const bool single = reading_.singleChannelInterleave;
    if (memory_.empty() || (single ? selector != 0 : selector != 1 && selector != 2) ||
        (bytesPerSample != 1 && bytesPerSample != 2) || out.size() % bytesPerSample != 0)
        return false;
    const std::vector<uint16_t>& memory = memory_[single ? 0 : selector - 1u];
    const uint64_t first = uint64_t{address} * (single ? 4 : 2) + offset;
    // In runs up to the memory's end, so that a record of many megasamples reads at memory speed.
    const std::size_t count = out.size() / bytesPerSample;
    std::size_t at = static_cast<std::size_t>(first % memory.size());
    for (std::size_t i = 0; i < count; at = 0) {
        const std::size_t run = std::min(count - i, memory.size() - at);
        if (bytesPerSample == 2 && std::endian::native == std::endian::little) {
            std::memcpy(out.data() + 2 * i, memory.data() + at, 2 * run);
        } else if (bytesPerSample == 2) {
            uint8_t* bytes = out.data() + 2 * i;
            for (std::size_t k = 0; k < run; ++k) {
                bytes[2 * k] = static_cast<uint8_t>(memory[at + k]);
                bytes[2 * k + 1] = static_cast<uint8_t>(memory[at + k] >> 8);
            }
        } else {
            for (std::size_t k = 0; k < run; ++k)
                putSampleWord(out, i + k, bytesPerSample, memory[at + k]);
        }
        i += run;
    }
    return true;
}

}  // namespace Marlix::Emulator
