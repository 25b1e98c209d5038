/*
 * Runs the VK8's block measurements, one at a time. start turns a set-up reading into a block plan
 * and swaps in a fresh BlockAcquisition; advance moves it to a given time and turns its steps into
 * status bits, trigger register bytes and a due record. The caller reads the samples from that
 * record and hands it to complete, which sets the completion bit. An epoch, raised when a block is
 * started or stopped, tells a current record from a stale one. The entry points lock one mutex,
 * and externalTrigger, takeTrigger, recordDue and the combination callbacks rely on it being held.
 */
#include "emulator/vk8/vk8acquisition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr uint64_t kVk8FirstValid = 48;
// The trigger's registers: address, source, flags, stamp and the EXT latencies.
constexpr std::array<uint16_t, 10> kVk8TriggerRegisters{9, 10, 11, 12, 13, 14, 15, 16, 24, 25};
constexpr uint16_t kVk8StatusRegister = 8;
constexpr uint16_t kVk8FlagsRegister = 14;
constexpr uint16_t kVk8StampRegister = 15;
constexpr uint8_t kVk8ForcedAck = 0x01;
// The ring that keeps the samples around the trigger holds at least this many per channel.
constexpr uint64_t kVk8SmallestRing = uint64_t{1} << 16;
// The model sources: "EXT 1" and "EXT 2" are 0 and 1.
constexpr int kCombinationSource = 2;

WordTrigger comparisonOf(const Vk8TriggerRecord& record) {
    const auto& codes = record.codes;
    switch (record.shape) {
        case Vk8TriggerShape::Rising:
            return WordTrigger(WordTrigger::Kind::Rising, {codes[0], codes[1], codes[2]});
        case Vk8TriggerShape::Falling:
            return WordTrigger(WordTrigger::Kind::Falling, {codes[0], codes[1], codes[2]});
        case Vk8TriggerShape::AnyEdge:
            return WordTrigger(WordTrigger::Kind::Either, {codes[0], codes[1], codes[2]});
        case Vk8TriggerShape::Window:
            return WordTrigger(record.inside ? WordTrigger::Kind::Inside : WordTrigger::Kind::Outside,
                               {codes[0], codes[1], codes[2]});
        case Vk8TriggerShape::None:
        case Vk8TriggerShape::TimeQualified:
            break;
    }
    return WordTrigger(WordTrigger::Kind::Off, {});
}

// The record slot of a channel: one active channel has all four, two have two each, more one each.
std::size_t slotOf(const Vk8SetUpReading& reading, uint8_t channel, std::size_t activeIndex) {
    if (reading.activeCount == 1)
        return 0;
    // activeIndex counts active channels, not inputs: with channels 1 and 3 active they take slots
    // 0 and 2.
    if (reading.activeCount == 2)
        return 2 * activeIndex;
    return channel;
}

}  // namespace

bool Vk8Acquisition::start(Vk8AcquisitionPlan plan, std::string& error) {
    const Vk8SetUpReading& reading = plan.reading;
    if (reading.stream) {
        error = "a stream set-up is no block measurement";
        return false;
    }
    const uint64_t g = reading.granularity;
    BlockPlan block;
    block.startTime = plan.startTime;
    block.sampleFrequency = reading.sampleFrequency;
    block.firstValid = kVk8FirstValid;
    // The samples before the first valid one count towards the hold-off, so they come off again:
    // 100 samples leave 52 beyond the 48, and 10 leave 0. Taking the larger value first keeps the
    // unsigned subtraction from wrapping.
    block.holdOff =
        std::max<uint64_t>(uint64_t{reading.holdOffGranules} * g, kVk8FirstValid) - kVk8FirstValid;
    block.postSamples = uint64_t{reading.postTriggerGranules} * g;
    if (reading.timeOutInUse)
        block.timeOut = uint64_t{reading.timeOutGranules} * g;
    // Room for the pre-samples the hold-off waited for and the post-trigger samples, twice over.
    const uint64_t span = 2 * (block.firstValid + block.holdOff + block.postSamples);
    // With 50000 post-trigger samples and no extra hold-off the span is 100096, which rounds up to
    // 131072. The memory size caps it, but not below 65536.
    block.segmentLength = std::min(std::bit_ceil(std::max(span, kVk8SmallestRing)),
                                   std::max(plan.memorySamples, kVk8SmallestRing));
    block.segments = 1;

    Vk8TriggerLayout layout;
    std::vector<uint8_t> channels;
    for (uint8_t c = 0; c < kVk8Channels; ++c) {
        if (!reading.channels[c].enabled)
            continue;
        BlockMemoryPlan memory;
        memory.stage = plan.stages[c];
        memory.input = plan.inputs[c];
        // channels.size() is this channel's index among the active ones only because push_back
        // comes afterwards.
        memory.trigger = comparisonOf(reading.triggers.at(slotOf(reading, c, channels.size())));
        block.memories.push_back(std::move(memory));
        channels.push_back(c);
        layout.active[c] = true;
    }
    layout.mode = reading.mode;
    layout.totalDecimation = reading.totalDecimation;
    layout.smallestPhase = reading.smallestPhase;
    layout.memorySamples = plan.memorySamples;

    auto next = std::make_shared<BlockAcquisition>();
    std::shared_ptr<BlockAcquisition> before;  // freed after the lock
    std::lock_guard lock(mutex_);
    reading_ = reading;
    combination_ = std::move(plan.combination);
    layout_ = layout;
    channelOfMemory_ = std::move(channels);
    // The combination learns both the start and the earliest instant this board could trigger at,
    // after the invalid samples and the hold-off.
    if (combination_)
        combination_->arm(
            block.startTime,
            block.startTime + static_cast<double>(block.firstValid + block.holdOff) / block.sampleFrequency);
    // Set on the new block before it starts, which is why a change through deferSamples waits for
    // the next measurement.
    next->deferSamples(defer_);
    next->start(std::move(block));
    // A record still due shares ownership of the old block and can go on reading it; the raised
    // epoch makes complete turn it away.
    before = std::exchange(block_, std::move(next));
    ++epoch_;
    due_.reset();
    started_ = true;
    status_ = 0;
    forced_ = false;
    triggerSample_.reset();
    triggerBytes_.clear();
    // Edges fired for later stay for the measurements to come.
    std::erase_if(edges_, [&plan](const Edge& edge) { return edge.seconds < plan.startTime; });
    return true;
}

// Keeps the status and the trigger bytes, so what was found before the stop can still be read;
// stopForStart clears them as well.
void Vk8Acquisition::stop() {
    std::lock_guard lock(mutex_);
    block_->stop();
    ++epoch_;
    due_.reset();
    // A stopped member holds the others back no more.
    settleOwnTriggers(combination_, block_->plan().startTime, block_->plan().sampleFrequency, std::nullopt);
}

void Vk8Acquisition::stopForStart() {
    std::lock_guard lock(mutex_);
    block_->stop();
    ++epoch_;
    due_.reset();
    // A stopped member holds the others back no more.
    settleOwnTriggers(combination_, block_->plan().startTime, block_->plan().sampleFrequency, std::nullopt);
    status_ = 0;
    forced_ = false;
    triggerSample_.reset();
    triggerBytes_.clear();
}

bool Vk8Acquisition::force(double now) {
    std::lock_guard lock(mutex_);
    // A refused force leaves forced_ as it was, so the flags register shows no new acknowledgement
    // for it.
    if (!block_->force(
            now, [this](uint64_t arm) { return externalTrigger(arm); }, ownSources(), ownUpTo(), ownClaim(),
            forceClaim()))
        return false;
    forced_ = true;
    return true;
}

BlockAcquisition::OwnTriggersFrom Vk8Acquisition::ownSources() const {
    // The callback takes no lock, since force and advance pass it on while they hold mutex_;
    // locking again could deadlock.
    return [this](uint64_t arm) {
        const BlockPlan& plan = block_->plan();
        return ownTriggersFrom(combination_, plan.startTime, plan.sampleFrequency, arm);
    };
}

BlockAcquisition::OwnTriggersUpTo Vk8Acquisition::ownUpTo() const {
    return [this] {
        const BlockPlan& plan = block_->plan();
        return othersSettledSample(combination_, plan.startTime, plan.sampleFrequency);
    };
}

BlockAcquisition::ClaimOwn Vk8Acquisition::ownClaim() const {
    if (!combination_)
        return {};
    return [this](uint64_t sample) {
        const BlockPlan& plan = block_->plan();
        return claimOwnTrigger(combination_, plan.startTime, plan.sampleFrequency, sample, reading_.granularity);
    };
}

BlockAcquisition::ClaimForce Vk8Acquisition::forceClaim() const {
    if (!combination_)
        return {};
    return [this] { return claimForcedTrigger(combination_, block_->plan().startTime); };
}

void Vk8Acquisition::fireExternal(int input, double seconds, bool rising) {
    std::lock_guard lock(mutex_);
    // Edges are kept unfiltered by settings or time: one fired ahead waits in the list, and
    // externalTrigger decides what counts.
    if (input == 0 || input == 1)
        edges_.push_back({input, seconds, rising});
}

bool Vk8Acquisition::pending() const {
    std::lock_guard lock(mutex_);
    // A finished block keeps this true until its record has gone through complete or a stop has
    // dropped it, so the end is not reported before the completion bit is set.
    return block_->running() || due_.has_value();
}

void Vk8Acquisition::deferSamples(bool defer) {
    std::lock_guard lock(mutex_);
    defer_ = defer;
}

std::optional<BlockTrigger> Vk8Acquisition::externalTrigger(uint64_t arm) const {
    std::optional<BlockTrigger> best;
    // Its inputs are its own triggers too: in a combination none before every member is armed, and
    // none once another member's trigger has taken the record.
    const BlockPlan& plan = block_->plan();
    const bool own = ownTriggersFrom(combination_, plan.startTime, plan.sampleFrequency, arm).has_value();
    for (const Edge& edge : edges_) {
        const bool enabled = (reading_.triggerInputs >> edge.input & 1) != 0;
        const bool rising = (reading_.triggerInputsOfKind0 >> edge.input & 1) != 0;
        const uint64_t sample = block_->sampleAt(edge.seconds);
        // Looks for the earliest fitting edge at or after arm. The bit in triggerInputsOfKind0
        // chooses the rising edge, so 0b01 has input 0 wait for a rising and input 1 for a falling
        // one; of two edges on one sample the first stored stays.
        if (!own || !enabled || edge.rising != rising || sample < arm || (best && best->sample <= sample))
            continue;
        BlockTrigger candidate;
        candidate.sample = sample;
        candidate.source = BlockTrigger::Source::Model;
        candidate.modelSource = edge.input;
        best = candidate;
    }
    if (combination_) {
        // Half a period early: the grid's instants carry the rounding of the seconds.
        const double from = plan.startTime + (static_cast<double>(arm) - 0.5) / plan.sampleFrequency;
        if (const auto drive = combination_->triggerFrom(from)) {
            // The instant goes back to the nearest sample: truncating could land one sample early
            // when rounding leaves 99.9999 for 100.
            const auto sample =
                static_cast<uint64_t>(std::llround((drive->seconds - plan.startTime) * plan.sampleFrequency));
            // On the same sample the board's own edge wins over the drive.
            if (!best || sample < best->sample) {
                best = BlockTrigger{};
                best->sample = sample;
                best->source = BlockTrigger::Source::Model;
                best->modelSource = kCombinationSource;
                best->heard = true;
            }
        }
    }
    return best;
}

void Vk8Acquisition::takeTrigger(const BlockTrigger& found) {
    Vk8FoundTrigger trigger;
    trigger.sample = found.sample;
    switch (found.source) {
        case BlockTrigger::Source::Channel:
            trigger.source = Vk8FoundTrigger::Source::Channel;
            // Memories hold active channels only, so their bits are mapped back: with channels 0
            // and 2 active, fired bit 1 becomes channel bit 2, or 0x04.
            for (std::size_t m = 0; m < channelOfMemory_.size(); ++m)
                if ((found.memoriesFired >> m & 1) != 0)
                    trigger.channels = static_cast<uint8_t>(trigger.channels | 1U << channelOfMemory_[m]);
            break;
        case BlockTrigger::Source::Model:
            if (found.modelSource == kCombinationSource) {
                trigger.source = Vk8FoundTrigger::Source::Combination;
                break;
            }
            trigger.source = Vk8FoundTrigger::Source::External;
            trigger.input = found.modelSource;
            break;
        case BlockTrigger::Source::Forced:
            trigger.source = Vk8FoundTrigger::Source::Forced;
            break;
        case BlockTrigger::Source::TimedOut:
            trigger.source = Vk8FoundTrigger::Source::TimedOut;
            break;
    }
    // From here registerByte answers the flags from the encoded bytes instead of the early
    // acknowledgement, and recordDue has the sample it needs.
    triggerSample_ = found.sample;
    triggerBytes_ = encodeVk8Trigger(trigger, layout_);
    const BlockPlan& plan = block_->plan();
    const double seconds = plan.startTime + static_cast<double>(found.sample) / plan.sampleFrequency;
    // A VK8 triggered through the combination stamps the granularities' difference off, among VK8
    // alone too; beside a VK7 the families' leads come on top.
    if (combination_ && trigger.source == Vk8FoundTrigger::Source::Combination) {
        // The drive that came at this instant.
        if (const auto drive = combination_->triggerFrom(seconds - 0.5 / plan.sampleFrequency)) {
            const int64_t lead = combinationStampLead(*drive, CombinationFamily::vk8, reading_.granularity,
                                                      plan.sampleFrequency);
            // The stamp lies in two byte registers, low byte first; it is joined and shifted as a
            // whole so that a borrow reaches the high byte.
            const auto stamp = static_cast<uint16_t>(triggerBytes_[kVk8StampRegister] |
                                                     triggerBytes_[kVk8StampRegister + 1] << 8);
            const uint16_t shifted = stampShifted(stamp, -lead);
            triggerBytes_[kVk8StampRegister] = static_cast<uint8_t>(shifted);
            triggerBytes_[kVk8StampRegister + 1] = static_cast<uint8_t>(shifted >> 8);
        }
    }
}

Vk8RecordDue Vk8Acquisition::recordDue() {
    due_ = epoch_;
    Vk8RecordDue record;
    record.block_ = block_;
    // An earlier Triggered step must have filled this, as an empty optional may not be
    // dereferenced.
    record.triggerSample_ = *triggerSample_;
    record.channelOfMemory_ = channelOfMemory_;
    record.epoch_ = epoch_;
    return record;
}

// Works on its own copies and a shared block, so the samples can be read between advance and
// complete without holding the acquisition's mutex.
std::vector<Vk8ChannelRecord> Vk8RecordDue::records() const {
    std::vector<Vk8ChannelRecord> out;
    const BlockPlan& plan = block_->plan();
    const uint64_t end = triggerSample_ + plan.postSamples;
    // The ring holds the last segmentLength samples before end: trigger 100000 with 50000 after it
    // and a ring of 131072 starts at 18928. With the trigger at 60000 nothing is lost and the
    // start is 48. The comparison keeps the subtraction from wrapping.
    const uint64_t from = std::max(plan.firstValid, end > plan.segmentLength ? end - plan.segmentLength : 0);
    std::vector<uint8_t> bytes((end - from) * 2);
    for (std::size_t m = 0; m < channelOfMemory_.size(); ++m) {
        // A channel whose read fails is left out, so records are matched by channel and not by
        // position.
        if (!block_->read(m, from % plan.segmentLength, 2, bytes))
            continue;
        Vk8ChannelRecord record;
        record.channel = channelOfMemory_[m];
        record.firstPosition = from;
        record.words.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < record.words.size(); ++i)
            record.words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        out.push_back(std::move(record));
    }
    return out;
}

Vk8Progress Vk8Acquisition::advance(double now) {
    Vk8Progress progress;
    std::lock_guard lock(mutex_);
    if (!block_->running())
        return progress;
    const auto steps = block_->advance(
        now, [this](uint64_t arm) { return externalTrigger(arm); }, ownSources(), ownUpTo(), ownClaim());
    for (const BlockStep& step : steps) {
        switch (step.kind) {
            case BlockStep::Kind::Triggered:
                takeTrigger(step.trigger);
                status_ |= kVk8StatusTriggered;
                ++progress.statusChanges;
                break;
            case BlockStep::Kind::SegmentComplete:
                break;
            case BlockStep::Kind::Complete:
                // The completion bit is not set here but in complete, once the caller has dealt
                // with the samples.
                progress.record = recordDue();
                break;
        }
    }
    // After its trigger's drive: the others hear the drive before they may pass it.
    const BlockPlan& plan = block_->plan();
    settleOwnTriggers(combination_, plan.startTime, plan.sampleFrequency, block_->ownSettled());
    return progress;
}

bool Vk8Acquisition::complete(const Vk8RecordDue& record) {
    std::lock_guard lock(mutex_);
    // An empty due_ equals no epoch, so a record handed in twice, or after a stop or new start, is
    // refused and the status stays.
    if (due_ != record.epoch_)
        return false;
    due_.reset();
    status_ |= kVk8StatusComplete;
    return true;
}

std::optional<uint8_t> Vk8Acquisition::registerByte(uint16_t address) const {
    std::lock_guard lock(mutex_);
    if (!started_)
        return std::nullopt;
    if (address == kVk8StatusRegister)
        return status_;
    if (std::find(kVk8TriggerRegisters.begin(), kVk8TriggerRegisters.end(), address) ==
        kVk8TriggerRegisters.end())
        return std::nullopt;
    // A forced trigger is acknowledged as soon as it is asked for.
    if (address == kVk8FlagsRegister && forced_ && !triggerSample_)
        return kVk8ForcedAck;
    // Before a trigger the map is empty and the registers of the list read 0.
    const auto found = triggerBytes_.find(address);
    return found != triggerBytes_.end() ? found->second : uint8_t{0};
}

}  // namespace Marlix::Emulator
