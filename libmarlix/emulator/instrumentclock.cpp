/*
 * Runs one thread that asks the instrument when its next step is due, sleeps until then and calls
 * step. The armed callback and the destructor wake it early through the shared Wakeup.
 */
#include "emulator/instrumentclock.h"

#include <optional>

namespace Marlix::Emulator {

InstrumentClock::InstrumentClock(std::shared_ptr<Steppable> instrument, double timeScale)
    : instrument_(std::move(instrument)), timeScale_(timeScale) {
    instrument_->setArmedCallback([wakeup = wakeup_] {
        {
            std::lock_guard lock(wakeup->mutex);
            wakeup->rearmed = true;
        }
        wakeup->changed.notify_all();
    });
    thread_ = std::thread([this] { run(); });
}

InstrumentClock::~InstrumentClock() {
    // The callback is detached first; the flag is then set under the mutex, so that run cannot
    // miss it between its check and its wait.
    instrument_->setArmedCallback(nullptr);
    {
        std::lock_guard lock(wakeup_->mutex);
        wakeup_->stopping = true;
    }
    wakeup_->changed.notify_all();
    thread_.join();
}

void InstrumentClock::run() {
    Wakeup& wakeup = *wakeup_;
    std::unique_lock lock(wakeup.mutex);
    const auto woken = [&] { return wakeup.stopping || wakeup.rearmed; };
    while (!wakeup.stopping) {
        // Cleared before the instrument is asked, so an arming during the question ends the next
        // wait at once. The mutex is free meanwhile, as the callback locks it too.
        wakeup.rearmed = false;
        lock.unlock();
        const std::optional<double> seconds = instrument_->secondsToNextStep();
        lock.lock();
        if (!seconds) {
            wakeup.changed.wait(lock, woken);
            continue;
        }
        const auto due = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(*seconds * timeScale_));
        // True means woken before the step was due, so the time is asked for afresh.
        if (wakeup.changed.wait_until(lock, due, woken))
            continue;
        lock.unlock();
        instrument_->step();
        lock.lock();
    }
}

}  // namespace Marlix::Emulator
