/*
 * Runs a block measurement on the emulated clock and answers the register and memory reads that
 * follow it. start checks the set-up and turns it into a BlockPlan for block_; advance then moves
 * block_ on and turns its steps into event bytes, trigger registers and completed segments. block_
 * watches the channel memories itself and asks earliestOther for generator, EXT and combination
 * triggers. The public methods take mutex_, while the private helpers take no lock and rely on the
 * caller holding it. Register reads follow a cursor, readSegment_, which registersRead moves after
 * each read.
 */
#include "emulator/vk7/vk7acquisition.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint64_t kFirstValid = 24;
// This count of time-out granules leaves the plan's time-out empty instead of being multiplied
// out.
constexpr uint32_t kWaitForEver = 0x80000000;
// The most samples one memory holds.
constexpr uint64_t kMemorySamples = uint64_t{1} << 26;
constexpr uint16_t kSegmentsLeft = 10;
constexpr uint16_t kStamp = 22;
// The register addresses answered from a segment's trigger registers; registerByte leaves any
// other address, apart from the segments-left pair, to its caller.
constexpr std::array<uint16_t, 14> kSegmentBytes = {1, 2, 3, 4, 5, 9, 12, 13, 14, 15, 16, 20, 22, 23};
// The VK7's own trigger sources as the shared measurement names them: the generator's inputs 0..2,
// then the EXT inputs.
constexpr int kExternalSources = 3;
// Follows the generator's 0 to 2 and the EXT inputs' 3 to 5, so a source number alone tells the
// three groups apart.
constexpr int kCombinationSource = 6;

bool covers(uint16_t address, std::size_t count, uint16_t reg) {
    // The first comparison keeps the difference from going negative. A read of 3 bytes from 8
    // covers register 10 but not 11.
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
    // Samples per channel and segment: two channels share the memory length, one interleaved
    // channel has all of it.
    const uint64_t slice = single ? reading.memoryLength : reading.memoryLength / 2;
    if (slice == 0 || reading.segments == 0 || reading.memoryLength % 8 != 0) {
        error = "no memory of " + std::to_string(reading.memoryLength) + " samples in " +
                std::to_string(reading.segments) +
                " segments: it takes whole granules and one segment at least";
        return false;
    }
    // The limit is per channel and over all segments: slices of 2^20 samples fit 64 times, and a
    // 65th segment is refused.
    if (slice * reading.segments > kMemorySamples) {
        error = "the memory holds " + std::to_string(kMemorySamples) + " samples per channel";
        return false;
    }
    std::vector<int> channels;
    // An interleaved measurement has one memory, so memory index and channel number can differ;
    // channelOfMemory_ keeps the mapping for takeTrigger.
    if (single)
        channels = {reading.channels[0].enabled ? 0 : 1};
    else
        channels = {0, 1};

    BlockPlan block;
    block.startTime = plan.startTime;
    block.sampleFrequency = reading.measurement.sampleFrequency;
    block.segmentLength = slice;
    block.segments = reading.segments;
    block.firstValid = kFirstValid;
    block.holdOff = reading.measurement.preSamples;
    // Widened before the multiplication, so that a large granule count does not overflow 32 bits.
    block.postSamples = uint64_t{reading.postTriggerGranules} * reading.granule;
    if (reading.timeOutGranules != kWaitForEver)
        block.timeOut = uint64_t{reading.timeOutGranules} * reading.granule;
    // A disabled channel still gets a memory, with the default stage. This keeps memory 1 on
    // channel 1, as readMemory's selectors expect.
    for (const int channel : channels) {
        BlockMemoryPlan memory;
        if (reading.channels[channel].enabled)
            memory.stage = plan.stages[channel];
        memory.input = plan.inputs[channel];
        const Vk7ChannelTrigger trigger(reading.channels[channel].trigger);
        memory.trigger = trigger.comparison();
        if (!trigger.note().empty())
            notes.push_back("channel " + std::to_string(channel) + ": " + trigger.note());
        block.memories.push_back(std::move(memory));
    }

    // Taken only once the plan has passed its checks: a refused start leaves the measurement
    // before it and its registers as they were.
    std::lock_guard lock(mutex_);
    reading_ = reading;
    combination_ = std::move(plan.combination);
    channelOfMemory_ = channels;
    // The combination learns when the measurement starts and when its first segment is armed. With
    // 1000 pre-samples at 1 MHz that is 24 + 1000 samples, or 1024 microseconds, after the start.
    // This must precede block_.start, which takes the block's contents away.
    if (combination_)
        combination_->arm(
            block.startTime,
            block.startTime + static_cast<double>(block.firstValid + block.holdOff) / block.sampleFrequency);
    block_.start(std::move(block));
    // Edges fired for later stay for the measurements to come.
    std::erase_if(edges_, [&plan](const Edge& edge) { return edge.seconds < plan.startTime; });
    segments_.clear();
    segmentStarts_.clear();
    readSegment_ = 0;
    return true;
}

void Vk7Acquisition::stop() {
    std::lock_guard lock(mutex_);
    block_.stop();
    // A stopped member holds the others back no more.
    settleOwnTriggers(combination_, block_.plan().startTime, block_.plan().sampleFrequency, std::nullopt);
}

// Passes the same trigger searches as advance, so block_ can weigh a trigger that came before now
// against the force. forceClaim is the addition: in a combination the force has to be claimed on
// the common line too.
bool Vk7Acquisition::force(double now, std::optional<GeneratorTiming> generator) {
    std::lock_guard lock(mutex_);
    return block_.force(
        now, [&](uint64_t arm) { return earliestOther(arm, generator); }, ownSources(), ownUpTo(), ownClaim(),
        forceClaim());
}

// The function returned reads the plan when it is called, not when it is made, and holds this
// object's raw pointer, so it must not outlive the call it is passed to.
BlockAcquisition::OwnTriggersFrom Vk7Acquisition::ownSources() const {
    return [this](uint64_t arm) {
        const BlockPlan& plan = block_.plan();
        return ownTriggersFrom(combination_, plan.startTime, plan.sampleFrequency, arm);
    };
}

BlockAcquisition::OwnTriggersUpTo Vk7Acquisition::ownUpTo() const {
    return [this] {
        const BlockPlan& plan = block_.plan();
        return othersSettledSample(combination_, plan.startTime, plan.sampleFrequency);
    };
}

// Without a combination there is nobody to contend with, and an empty function is returned instead
// of one that claims.
BlockAcquisition::ClaimOwn Vk7Acquisition::ownClaim() const {
    if (!combination_)
        return {};
    return [this](uint64_t sample) {
        const BlockPlan& plan = block_.plan();
        return claimOwnTrigger(combination_, plan.startTime, plan.sampleFrequency, sample, reading_.granule);
    };
}

BlockAcquisition::ClaimForce Vk7Acquisition::forceClaim() const {
    if (!combination_)
        return {};
    return [this] { return claimForcedTrigger(combination_, block_.plan().startTime); };
}

// Edges are only stored here; earliestOther turns them into samples once a segment looks for its
// trigger. Input numbers outside 0 to 2 are dropped.
void Vk7Acquisition::fireExternal(int input, double seconds, bool rising) {
    std::lock_guard lock(mutex_);
    if (input >= 0 && input < 3)
        edges_.push_back({input, seconds, rising});
}

void Vk7Acquisition::deferSamples(bool defer) {
    std::lock_guard lock(mutex_);
    block_.deferSamples(defer);
}

void Vk7Acquisition::sampleAhead(bool ahead) {
    std::lock_guard lock(mutex_);
    block_.sampleAhead(ahead);
}

std::shared_ptr<SampleWorkers> Vk7Acquisition::sampleWorkers() const {
    std::lock_guard lock(mutex_);
    return block_.workers();
}

std::optional<double> Vk7Acquisition::segmentDue() const {
    std::lock_guard lock(mutex_);
    return block_.segmentDue();
}

bool Vk7Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    return block_.running();
}

// Finds the earliest trigger at or after sample arm that does not come from the channel memories.
// The order of the three searches matters: at equal samples a generator input wins over an EXT
// edge, and that over the combination.
std::optional<BlockTrigger> Vk7Acquisition::earliestOther(
    uint64_t arm, const std::optional<GeneratorTiming>& generator) const {
    std::optional<BlockTrigger> best;
    // Ties go to the source considered first.
    const auto consider = [&best](uint64_t sample, int source) {
        if (best && best->sample <= sample)
            return;
        BlockTrigger candidate;
        candidate.sample = sample;
        candidate.source = BlockTrigger::Source::Model;
        candidate.modelSource = source;
        candidate.heard = source == kCombinationSource;
        best = candidate;
    };
    // Its inputs are its own triggers too: in a combination none before every member is armed, and
    // none once another member's trigger has taken the record.
    const BlockPlan& plan = block_.plan();
    const bool own = ownTriggersFrom(combination_, plan.startTime, plan.sampleFrequency, arm).has_value();
    for (int input = 0; own && input < 3; ++input) {
        // Bits 5 to 7 of triggerInputs enable generator inputs 0 to 2, and bits 0 to 2 the EXT
        // inputs: 0x40 stands for generator input 1 alone.
        if (generator && (reading_.triggerInputs >> (5 + input) & 1) != 0)
            if (const auto sample = generatorSignalSample(block_, *generator, input, arm))
                consider(*sample, input);
    }
    for (const Edge& edge : edges_) {
        const bool enabled = (reading_.triggerInputs >> edge.input & 1) != 0;
        // A set bit asks for a rising edge, a clear one for a falling edge; an edge of the other
        // direction is passed over.
        const bool rising = (reading_.triggerInputsOfKind0 >> edge.input & 1) != 0;
        const uint64_t sample = block_.sampleAt(edge.seconds);
        if (own && enabled && edge.rising == rising && sample >= arm)
            consider(sample, kExternalSources + edge.input);
    }
    if (combination_) {
        // Half a period early: the grid's instants carry the rounding of the seconds.
        const double from = plan.startTime + (static_cast<double>(arm) - 0.5) / plan.sampleFrequency;
        // Rounding to the nearest sample undoes the half period: with arm 1024, a drive computed
        // at 1023.9998 is still found and becomes sample 1024.
        if (const auto drive = combination_->triggerFrom(from))
            consider(
                static_cast<uint64_t>(std::llround((drive->seconds - plan.startTime) * plan.sampleFrequency)),
                kCombinationSource);
    }
    return best;
}

// Turns a found trigger into the register bytes of the running segment, notes its instant and, if
// asked for, sends the trigger event. block_ counts samples from the set-up, the registers from
// the segment's start, hence the subtraction.
void Vk7Acquisition::takeTrigger(const BlockStep& step, std::vector<uint8_t>& events) {
    const BlockTrigger& found = step.trigger;
    Vk7FoundTrigger trigger;
    trigger.sample = found.sample - step.segmentStart;
    switch (found.source) {
        case BlockTrigger::Source::Channel:
            trigger.source = Vk7TriggerSource::Channel;
            // More than one memory can fire at the same sample, and each sets its channel's flag.
            // If channel 1 alone is interleaved, bit 0 stands for memory 0 and sets channel1.
            for (std::size_t m = 0; m < channelOfMemory_.size(); ++m)
                if ((found.memoriesFired >> m & 1) != 0)
                    (channelOfMemory_[m] == 0 ? trigger.channel0 : trigger.channel1) = true;
            break;
        case BlockTrigger::Source::Model:
            if (found.modelSource == kCombinationSource) {
                trigger.source = Vk7TriggerSource::Combination;
                break;
            }
            // The remainder gives the input within its group: source 4 is EXT input 1, source 1 is
            // generator input 1.
            trigger.source = found.modelSource < kExternalSources ? Vk7TriggerSource::Generator
                                                                  : Vk7TriggerSource::External;
            trigger.input = found.modelSource % kExternalSources;
            break;
        case BlockTrigger::Source::Forced:
            trigger.source = Vk7TriggerSource::Forced;
            break;
        case BlockTrigger::Source::TimedOut:
            trigger.source = Vk7TriggerSource::TimedOut;
            break;
    }
    // True when exactly one channel is enabled, which is not the same as interleaving: one channel
    // may also run with the memory still split in two.
    const bool oneChannel = reading_.channels[0].enabled != reading_.channels[1].enabled;
    const Vk7TriggerLayout layout{reading_.clockMode, reading_.divider, reading_.singleChannelInterleave, oneChannel,
                                  reading_.granule, reading_.memoryLength};
    triggerRegisters_ = encodeVk7Trigger(trigger, layout, step.segmentStart);
    const double frequency = block_.plan().sampleFrequency;
    const double seconds = block_.plan().startTime + static_cast<double>(found.sample) / frequency;
    if (combination_ && combination_->mixed && trigger.source == Vk7TriggerSource::Combination) {
        // The drive that came at this instant.
        const BlockPlan& plan = block_.plan();
        // Searches from half a sample early, as earliestOther does, so that rounding cannot skip
        // the drive that was taken.
        if (const auto drive = combination_->triggerFrom(seconds - 0.5 / plan.sampleFrequency)) {
            const int64_t lead =
                combinationStampLead(*drive, CombinationFamily::vk7, reading_.granule, frequency);
            // The stamp is a 16-bit value with its low byte in register 22. It is joined for the
            // shift and split again, so that a borrow reaches the high byte.
            const auto stamp =
                static_cast<uint16_t>(triggerRegisters_.bytes[22] | triggerRegisters_.bytes[23] << 8);
            const uint16_t shifted = stampShifted(stamp, -lead);
            triggerRegisters_.bytes[22] = static_cast<uint8_t>(shifted);
            triggerRegisters_.bytes[23] = static_cast<uint8_t>(shifted >> 8);
        }
    }
    // The wait counts from the sample at which the pre-samples are in. Armed at 1024 and triggered
    // at 1524, a 1 MHz segment waited 500 microseconds. The minimum makes a trigger before arming
    // a wait of zero, where the unsigned difference would wrap.
    const uint64_t armed = step.segmentStart + kFirstValid + reading_.measurement.preSamples;
    triggerInstants_.push_back(
        {block_.plan().startTime + static_cast<double>(found.sample) / frequency,
         static_cast<double>(found.sample - std::min(found.sample, armed)) / frequency});
    if (reading_.triggerEvent)
        events.push_back(IO_EVENT_TRIGGERED);
}

std::vector<uint8_t> Vk7Acquisition::advance(double now, std::optional<GeneratorTiming> generator) {
    std::vector<uint8_t> events;
    // The mutex is already held after this call; the guard below adopts it and only sees to its
    // release.
    mutex_.lockAfterCallers();
    std::lock_guard lock(mutex_, std::adopt_lock);
    const auto steps = block_.advance(
        now, [&](uint64_t arm) { return earliestOther(arm, generator); }, ownSources(), ownUpTo(), ownClaim());
    // One call can bring the steps of several segments. They must be handled in order, since
    // triggerRegisters_ holds one segment's values and is copied at completion, before the next
    // trigger overwrites it.
    for (const BlockStep& step : steps) {
        switch (step.kind) {
            case BlockStep::Kind::Triggered:
                takeTrigger(step, events);
                break;
            case BlockStep::Kind::SegmentComplete:
                segments_.push_back(triggerRegisters_);
                segmentStarts_.push_back(step.segmentStart);
                break;
            case BlockStep::Kind::Complete:
                events.push_back(IO_EVENT_DATA_READY);
                break;
        }
    }
    // After its trigger's drive: the others hear the drive before they may pass it.
    const BlockPlan& plan = block_.plan();
    settleOwnTriggers(combination_, plan.startTime, plan.sampleFrequency, block_.ownSettled());
    return events;
}

std::vector<Vk7TriggerInstant> Vk7Acquisition::takeTriggerInstants() {
    // Hands the list over and leaves an empty one, so an instant is reported once.
    std::lock_guard lock(mutex_);
    return std::exchange(triggerInstants_, {});
}

std::vector<uint64_t> Vk7Acquisition::segmentStarts() const {
    std::lock_guard lock(mutex_);
    return segmentStarts_;
}
std::optional<uint8_t> Vk7Acquisition::registerByte(uint16_t address) const {
    std::lock_guard lock(mutex_);
    if (address == kSegmentsLeft || address == kSegmentsLeft + 1) {
        // The minimum keeps the count from going below zero. With 300 segments and 44 complete,
        // 256 are left: register 10 reads 0 and register 11 reads 1.
        const auto left = static_cast<uint16_t>(reading_.segments -
                                                std::min<std::size_t>(segments_.size(), reading_.segments));
        return static_cast<uint8_t>(address == kSegmentsLeft ? left : left >> 8);
    }
    if (std::find(kSegmentBytes.begin(), kSegmentBytes.end(), address) == kSegmentBytes.end())
        return std::nullopt;
    // A segment's trigger registers hold from its trigger on, before its memory is complete.
    const Vk7SegmentRegisters* segment = nullptr;
    // The segment at the cursor comes first, then the running one if it has triggered, then the
    // last completed one. A cursor past the end therefore repeats the newest values, and zero is
    // read only before the first trigger.
    if (readSegment_ < segments_.size())
        segment = &segments_[readSegment_];
    else if (block_.triggered())
        segment = &triggerRegisters_;
    else if (!segments_.empty())
        segment = &segments_.back();
    if (segment == nullptr)
        return uint8_t{0};
    const auto& bytes = segment->bytes;
    const auto found = bytes.find(address);
    return found == bytes.end() ? uint8_t{0} : found->second;
}

// Must be called after the bytes were fetched, or the stamp would come from the next segment. The
// reset comes before the step: one read over registers 10 to 22 leaves the cursor at segment 1. A
// read of register 23 alone does not move it.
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
    const bool single = reading_.singleChannelInterleave;
    if (single ? selector != 0 : selector != 1 && selector != 2)
        return false;
    // With address 100 and offset 1 the first sample is 401 in the interleaved memory and 201 in a
    // channel's. The address is widened first, so high addresses do not wrap.
    const uint64_t first = uint64_t{address} * (single ? 4 : 2) + offset;
    return block_.read(single ? 0 : selector - 1u, first, bytesPerSample, out);
}

}  // namespace Marlix::Emulator
