#include "emulator/scenariopacer.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr auto kPacerPeriod = std::chrono::milliseconds(1);
constexpr auto kMeasuringPeriod = std::chrono::microseconds(100);

}  // namespace

ScenarioPacer::ScenarioPacer(std::shared_ptr<ScenarioClock> clock, Step step, Due due)
    : thread_(pace, std::move(clock), std::move(step), std::move(due), state_) {}

ScenarioPacer::~ScenarioPacer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // it holds only its own state from here on and ends at once
    else
        thread_.join();
}

void ScenarioPacer::wake() {
    {
        std::lock_guard lock(state_->mutex);
        state_->woken = true;
    }
    state_->changed.notify_all();
}

void ScenarioPacer::pace(std::shared_ptr<ScenarioClock> clock, Step step, Due due, std::shared_ptr<State> state) {
    using SteadyClock = std::chrono::steady_clock;
    constexpr double kPeriodSeconds = std::chrono::duration<double>(kPacerPeriod).count();
    // The default slack of 50 us would make every foreseen end that much late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A measurement runs on a clock that jumps: its next period comes without waiting. Its
    // samples are computed as the clock passes them, so a period at a time keeps each step small.
    bool pending = false;
    bool running = false;
    constexpr SteadyClock::time_point kNotForeseen = SteadyClock::time_point::max();
    SteadyClock::time_point dueAt = kNotForeseen;
    const auto interrupted = [&] { return state->stopping || std::exchange(state->woken, false); };
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (!running) {
            const SteadyClock::time_point now = SteadyClock::now();
            // Still a step a period while an end is foreseen, for what else the instrument does.
            const SteadyClock::time_point until = dueAt != kNotForeseen ? std::min(dueAt, now + kPacerPeriod)
                                                                        : now + (pending ? kMeasuringPeriod : kPacerPeriod);
            state->changed.wait_until(lock, until, interrupted);
        }
        if (state->stopping)
            break;
        lock.unlock();
        if (running)
            clock->jump(kPeriodSeconds);
        pending = step();
        running = pending && clock->jumps();
        dueAt = kNotForeseen;
        if (pending && !running && due)
            if (const std::optional<double> seconds = due())
                dueAt = clock->realTimeOf(*seconds);
        lock.lock();
    }
}

}  // namespace Marlix::Emulator
