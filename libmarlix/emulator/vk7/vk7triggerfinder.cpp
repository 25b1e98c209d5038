/*
 * Maps a channel's trigger block to a shared word comparison, and notes for the log why a block
 * that is on can never trigger.
 */
#include "emulator/vk7/vk7triggerfinder.h"

namespace Marlix::Emulator {
namespace {

using TriggerKind = WordTrigger::Kind;

// The block's kind as the shared comparisons know it: Off for one that never triggers.
TriggerKind kindOf(const Vk7TriggerBlock& block) {
    // The condition code matters to the window kinds alone; an edge kind triggers whatever it
    // holds.
    const bool timed = block.conditionCode != 0;
    switch (block.kind) {
        case 0:
            return TriggerKind::Rising;
        case 1:
            return TriggerKind::Falling;
        case 4:
            return TriggerKind::Either;
        case 2:
            return timed ? TriggerKind::Off : TriggerKind::Inside;
        case 3:
            return timed ? TriggerKind::Off : TriggerKind::Outside;
        default:
            return TriggerKind::Off;
    }
}

}  // namespace

Vk7ChannelTrigger::Vk7ChannelTrigger(const Vk7TriggerBlock& block)
    : evaluates_(kindOf(block) != TriggerKind::Off),
      trigger_(kindOf(block), {block.thresholds[0], block.thresholds[1], block.thresholds[2]}) {
    // The window case comes first because the general note would hide its cause: kind 2 is named
    // with its time condition, kind 5 simply as never triggering.
    if ((block.kind == 2 || block.kind == 3) && !evaluates_)
        note_ = "window kind " + std::to_string(block.kind) + " with a time condition never triggers";
    else if (block.kind != -1 && !evaluates_)
        note_ = "kind " + std::to_string(block.kind) + " never triggers";
}

}  // namespace Marlix::Emulator
