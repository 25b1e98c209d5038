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

// The chain sample of the first member's own trigger among the block measurements.
std::optional<uint64_t> chainTrigger(const std::vector<Member>& members) {
    std::optional<uint64_t> first;
    for (const Member& member : members) {
        if (member.view.running == View::Running::Block && member.view.ownTrigger)
            first = std::min(first.value_or(UINT64_MAX), member.view.origin + *member.view.ownTrigger);
    }
    return first;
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
    if (clock_.epoch == epoch)
        clock_.masterRuns = false;
}

void Chain::setArmedCallback(std::function<void()> armed) {
    std::lock_guard lock(mutex_);
    armedCallback_ = std::move(armed);
}

void Chain::armed() {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        callback = armedCallback_;
    }
    if (callback)
        callback();
}

bool Chain::step() {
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
        for (const auto& member : members_) {
            if (const auto view = member->chainView(*this, clock_.epoch))
                running.push_back(Member{member.get(), *view});
        }
        uint64_t reached = clock_.sample;
        if (const auto trigger = chainTrigger(running)) {
            for (const Member& member : running) {
                // A member that started after the trigger waits for the next one.
                if (member.view.running != View::Running::Block || *trigger < member.view.origin)
                    continue;
                const bool own = member.view.ownTrigger && member.view.origin + *member.view.ownTrigger == *trigger;
                if (member.instrument->completeOnChain(member.view, *trigger - member.view.origin, !own)) {
                    finished.push_back(member.instrument);
                    reached = std::max(reached, *trigger + member.view.postSamples);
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
        const double frequency = member.view.sampleFrequency > 0.0 ? member.view.sampleFrequency : 1.0;
        if (member.view.running == View::Running::Stream)
            sooner(static_cast<double>(member.view.recordLength) / frequency);
        else if (trigger && *trigger >= member.view.origin)
            sooner(static_cast<double>(std::max(*trigger, clock_.sample) - clock_.sample + member.view.postSamples) /
                   frequency);
    }
    return seconds;
}

}  // namespace Marlix::Emulator
