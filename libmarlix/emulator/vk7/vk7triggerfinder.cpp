#include "emulator/vk7/vk7triggerfinder.h"

namespace Marlix::Emulator {

Vk7ChannelTrigger::Vk7ChannelTrigger(const Vk7TriggerBlock& block) : block_(block) {
    const bool timed = block.conditionCode != 0;
    switch (block.kind) {
        case -1:
            break;
        case 0:
        case 1:
        case 4:
            evaluates_ = true;
            break;
        case 2:
        case 3:
            evaluates_ = !timed;
            if (timed)
                note_ = "window kind " + std::to_string(block.kind) + " with a time condition never triggers";
            break;
        default:
            note_ = "kind " + std::to_string(block.kind) + " never triggers";
            break;
    }
}

bool Vk7ChannelTrigger::edge(bool beyondReset, bool reachesLevel, bool armed) {
    if (beyondReset && arm_ == Arm::None)
        arm_ = Arm::Low;
    if (!reachesLevel || arm_ == Arm::None)
        return false;
    // An edge inside the hold-off is spent: the trigger needs a new one.
    arm_ = Arm::None;
    return armed;
}

bool Vk7ChannelTrigger::take(uint16_t word, bool armed) {
    if (!evaluates_)
        return false;
    const auto& t = block_.thresholds;
    switch (block_.kind) {
        case 0:
            return edge(word <= t[0], word >= t[2], armed);
        case 1:
            return edge(word >= t[0], word <= t[2], armed);
        case 4: {
            // The edge is judged against the arm the words before it set.
            const bool up = arm_ == Arm::Low && word >= t[2];
            const bool down = arm_ == Arm::High && word <= t[2];
            if (up || down)
                arm_ = Arm::None;
            else if (word <= t[0])
                arm_ = Arm::Low;
            else if (word >= t[1])
                arm_ = Arm::High;
            return armed && (up || down);
        }
        case 2:
            return armed && word >= t[0] && word <= t[1];
        case 3:
            return armed && (word < t[0] || word > t[1]);
        default:
            return false;
    }
}

bool Vk7ChannelTrigger::stillFor(uint16_t low, uint16_t high) const {
    if (!evaluates_)
        return true;
    const auto& t = block_.thresholds;
    switch (block_.kind) {
        case 0:
            return arm_ == Arm::None ? low > t[0] : high < t[2];
        case 1:
            return arm_ == Arm::None ? high < t[0] : low > t[2];
        case 4:
            switch (arm_) {
                case Arm::None:
                    return low > t[0] && high < t[1];
                case Arm::Low:
                    return high < t[1] && high < t[2];
                default:
                    return low > t[0] && low > t[2];
            }
        case 2:
            return high < t[0] || low > t[1];
        case 3:
            return low >= t[0] && high <= t[1];
        default:
            return true;
    }
}

}  // namespace Marlix::Emulator
