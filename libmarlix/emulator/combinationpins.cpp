/*
 * Keeps the drive-change callback under a mutex and calls a copy of it after unlocking, so the
 * callback may itself set another without deadlock.
 */
#include "emulator/combinationpins.h"

#include <utility>

namespace Marlix::Emulator {

void CombinationPins::setDriveChangedCallback(std::function<void()> callback) {
    std::lock_guard lock(callbackMutex_);
    driveChanged_ = std::move(callback);
}

void CombinationPins::driveChanged() {
    std::function<void()> callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = driveChanged_;
    }
    if (callback)
        callback();
}

}  // namespace Marlix::Emulator
