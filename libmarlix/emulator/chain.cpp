/*
 * Moves a row of instruments along one shared sample clock, kept as an epoch, a sample count and a
 * flag for a running master. A step takes a view of the members under the lock, finds the earliest
 * own trigger among the block measurements, completes the members it reaches, writes stream blocks
 * and moves the clock on. Results are handed to the members only after the lock is released. The
 * waiting time is worked out from the same kind of views, so the pacing clock and the step judge
 * the members alike. A member's index in the vector is its place along the cables.
 */
#include "emulator/chain.h"

#include <algorithm>
#include <utility>

#include "emulator/measuringinstrument.h"

namespace Marlix::Emulator {
namespace {

using View = MeasuringInstrument::ChainView;

struct Member {
    MeasuringInstrument* instrument;
    View view;
};

// The first member's own trigger among the block measurements: its chain sample and its position.
struct ChainTrigger {
    uint64_t sample = 0;
    std::size_t position = 0;
};

// Triggers are compared on the chain's clock, not on each member's own: origins 0 and 100 with own
// triggers at 500 and 300 give 500 and 400, so the second member fires first. On a tie the earlier
// member stays. The position indexes the given vector, which may leave out members of the chain.
std::optional<ChainTrigger> chainTrigger(const std::vector<Member>& members) {
    std::optional<ChainTrigger> first;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const View& view = members[i].view;
        if (view.running == View::Running::Block && view.ownTrigger &&
            (!first || view.origin + *view.ownTrigger < first->sample))
            first = ChainTrigger{view.origin + *view.ownTrigger, i};
    }
    return first;
}

// The operands are unsigned, so the smaller one is taken from the larger to keep the difference
// from wrapping.
uint64_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

Chain::Chain(std::vector<std::shared_ptr<MeasuringInstrument>> members) : members_(std::move(members)) {}

Chain::Clock Chain::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

uint64_t Chain::masterStarts() {
    std::lock_guard lock(mutex_);
    clock_ = Clock{clock_.epoch + 1, 0, true};
    return clock_.epoch;
}

void Chain::masterStops(uint64_t epoch) {
    std::lock_guard lock(mutex_);
    // A late stop from an earlier epoch must not end the run that a newer start has begun.
    if (clock_.epoch == epoch)
        clock_.masterRuns = false;
}

void Chain::setArmedCallback(std::function<void()> armed) {
    std::lock_guard lock(mutex_);
    armedCallback_ = std::move(armed);
}

void Chain::armed() {
    // The callback is copied out and run without the lock, because it may ask the chain for its
    // next step, which takes the same non-recursive mutex.
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        callback = armedCallback_;
    }
    if (callback)
        callback();
}

void Chain::setCableDelay(uint64_t periods) {
    std::lock_guard lock(mutex_);
    cableDelay_ = periods;
}

void Chain::setSyncEdge(uint64_t periods) {
    std::lock_guard lock(mutex_);
    syncEdge_ = periods;
}

bool Chain::step() {
    // Filled under the lock and worked off after it, so that members can call back into the chain
    // without a deadlock.
    std::vector<MeasuringInstrument*> finished;
    struct Block {
        MeasuringInstrument* member;
        uint64_t generation;
        std::vector<uint8_t> bytes;
    };
    std::vector<Block> blocks;
    {
        std::lock_guard lock(mutex_);
        if (!clock_.masterRuns)
            return false;
        std::vector<Member> running;
        // Members without a view are skipped, so an index into running is not a cable position;
        // this maps one to the other.
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (const auto view = members_[i]->chainView(*this, clock_.epoch)) {
                running.push_back(Member{members_[i].get(), *view});
                positions.push_back(i);
            }
        }
        uint64_t reached = clock_.sample;
        if (const auto trigger = chainTrigger(running)) {
            const std::size_t firing = positions[trigger->position];
            for (std::size_t i = 0; i < running.size(); ++i) {
                const Member& member = running[i];
                // With a trigger at 400 on position 0 and a delay of 3 periods, position 2 is
                // reached at 406. Its own trigger wins at 406 or before, as the comparison below
                // is strict; the firing member, at distance 0, thus takes its own.
                const uint64_t arrives = trigger->sample + cableDelay_ * distance(positions[i], firing);
                const std::optional<uint64_t> own =
                    member.view.ownTrigger ? std::optional(member.view.origin + *member.view.ownTrigger) : std::nullopt;
                const bool throughCombination = !own || arrives < *own;
                const uint64_t at = throughCombination ? arrives : *own;
                // A member that started after the trigger waits for the next one.
                if (member.view.running != View::Running::Block || at < member.view.origin)
                    continue;
                // The sync edge comes along the cables with the clock: at one chain sample on all.
                ChainSignal signal;
                // The half period puts the edge between two chain samples: 100 gives 100.5.
                signal.syncEdge = static_cast<double>(syncEdge_) + 0.5;
                if (member.instrument->completeOnChain(member.view, at - member.view.origin, throughCombination,
                                                       signal)) {
                    finished.push_back(member.instrument);
                    reached = std::max(reached, at + member.view.postSamples);
                    if (member.view.master)
                        clock_.masterRuns = false;
                }
            }
        }
        for (const Member& member : running) {
            if (member.view.running != View::Running::Stream)
                continue;
            if (auto block = member.instrument->streamOnChain(member.view)) {
                blocks.push_back(Block{member.instrument, member.view.generation, std::move(*block)});
                // The end of the block just written, from the view taken before the write: origin
                // 0, 2048 samples streamed and a record of 1024 give 3072.
                reached = std::max(reached, member.view.origin + member.view.streamed + member.view.recordLength);
            }
        }
        clock_.sample = reached;
    }
    // The members stay alive: the chain holds them.
    for (MeasuringInstrument* member : finished)
        member->finishBlock();
    for (const Block& block : blocks)
        block.member->deliverStreamBlock(block.generation, block.bytes);
    return !finished.empty() || !blocks.empty();
}

std::optional<double> Chain::secondsToNextStep() const {
    std::lock_guard lock(mutex_);
    if (!clock_.masterRuns)
        return std::nullopt;
    std::vector<Member> running;
    for (const auto& member : members_) {
        if (const auto view = member->chainView(*this, clock_.epoch))
            running.push_back(Member{member.get(), *view});
    }
    std::optional<double> seconds;
    const auto sooner = [&](double value) { seconds = std::min(seconds.value_or(value), value); };
    const auto trigger = chainTrigger(running);
    for (const Member& member : running) {
        // A frequency of 0 or less counts as 1 Hz, which keeps the divisions below finite.
        const double frequency = member.view.sampleFrequency > 0.0 ? member.view.sampleFrequency : 1.0;
        // For blocks, the larger of trigger and clock keeps the unsigned difference from wrapping
        // when the trigger is already past. The cable term counts one cable more than the longest
        // way. Trigger 5000, clock 2000, delay 2, four members and 1000 post-trigger samples give
        // 3000 + 8 + 1000 samples, or 4.008 ms at 1 MHz.
        if (member.view.running == View::Running::Stream)
            sooner(static_cast<double>(member.view.recordLength) / frequency);
        else if (trigger && trigger->sample >= member.view.origin)
            sooner(static_cast<double>(std::max(trigger->sample, clock_.sample) - clock_.sample +
                                       cableDelay_ * members_.size() + member.view.postSamples) /
                   frequency);
    }
    return seconds;
}

}  // namespace Marlix::Emulator
