/*
 * Judges words one at a time against fixed thresholds, keeping only the arm state between them.
 * take feeds a word in and may change that state; stillFor uses the same state to tell whether a
 * whole range of words would leave it alone and fire nothing. The two must agree, so a change to
 * one needs the matching change in the other.
 */
#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

bool WordTrigger::edge(bool beyondReset, bool reachesLevel, bool armed) {
    // Arm::Low only means armed here, for falling edges too. Arming comes before the level test,
    // so one word can arm and fire if it meets both thresholds. With a rising reset of 100 and
    // level of 200, the words 90, 150, 210, 220 fire at 210 only.
    if (beyondReset && arm_ == Arm::None)
        arm_ = Arm::Low;
    if (!reachesLevel || arm_ == Arm::None)
        return false;
    // An edge inside the hold-off is spent: the trigger needs a new one.
    arm_ = Arm::None;
    return armed;
}

bool WordTrigger::take(uint16_t word, bool armed) {
    const Words& t = words_;
    switch (kind_) {
        case Kind::Rising:
            return edge(word <= t.reset, word >= t.level, armed);
        case Kind::Falling:
            return edge(word >= t.reset, word <= t.level, armed);
        case Kind::Either: {
            // The edge is judged against the arm the words before it set.
            const bool up = arm_ == Arm::Low && word >= t.level;
            const bool down = arm_ == Arm::High && word <= t.level;
            // A word that fires does not arm the other direction, even beyond its threshold; the
            // next word there does.
            if (up || down)
                arm_ = Arm::None;
            else if (word <= t.reset)
                arm_ = Arm::Low;
            else if (word >= t.high)
                arm_ = Arm::High;
            return armed && (up || down);
        }
        case Kind::Inside:
            return armed && word >= t.reset && word <= t.high;
        case Kind::Outside:
            return armed && (word < t.reset || word > t.high);
        case Kind::Off:
            return false;
    }
    return false;
}

bool WordTrigger::stillFor(uint16_t low, uint16_t high) const {
    const Words& t = words_;
    switch (kind_) {
        case Kind::Rising:
            // Unarmed, only a word at or below reset matters; armed, only one that reaches the
            // level.
            return arm_ == Arm::None ? low > t.reset : high < t.level;
        case Kind::Falling:
            return arm_ == Arm::None ? high < t.reset : low > t.level;
        case Kind::Either:
            switch (arm_) {
                case Arm::None:
                    return low > t.reset && high < t.high;
                case Arm::Low:
                    // Reaching high would switch the arm to a fall, and reaching level would spend
                    // it, so the range must stay below both.
                    return high < t.high && high < t.level;
                default:
                    return low > t.reset && low > t.level;
            }
        case Kind::Inside:
            return high < t.reset || low > t.high;
        case Kind::Outside:
            return low >= t.reset && high <= t.high;
        case Kind::Off:
            return true;
    }
    return true;
}

const char* triggerKindName(WordTrigger::Kind kind) {
    switch (kind) {
        case WordTrigger::Kind::Rising:
            return "rising";
        case WordTrigger::Kind::Falling:
            return "falling";
        case WordTrigger::Kind::Inside:
            return "inside";
        case WordTrigger::Kind::Outside:
            return "outside";
        default:
            return "off";
    }
}

}  // namespace Marlix::Emulator
