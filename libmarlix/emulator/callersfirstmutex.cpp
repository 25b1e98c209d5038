/*
 * Counts the callers inside lock() so that lockAfterCallers() can hold back until none waits or
 * the deadline passes.
 */
#include "emulator/callersfirstmutex.h"

namespace Marlix::Emulator {

void CallersFirstMutex::lock() {
    {
        std::lock_guard turn(turnMutex_);
        ++waiting_;
    }
    // Taken with turnMutex_ released, so further callers can still be counted.
    mutex_.lock();
    std::lock_guard turn(turnMutex_);
    if (--waiting_ == 0)
        turnChanged_.notify_all();
}

void CallersFirstMutex::lockAfterCallers() {
    {
        std::unique_lock turn(turnMutex_);
        turnChanged_.wait_for(turn, kTurnDeadline, [this] { return waiting_ == 0; });
    }
    mutex_.lock();
}

int CallersFirstMutex::callersWaiting() const {
    std::lock_guard turn(turnMutex_);
    return waiting_;
}

}  // namespace Marlix::Emulator
