#include "emulator/scenariopacer.h"

#include <chrono>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr auto kPacerPeriod = std::chrono::milliseconds(1);
constexpr auto kMeasuringPeriod = std::chrono::microseconds(100);

}  // namespace

ScenarioPacer::ScenarioPacer(std::shared_ptr<ScenarioClock> clock, Step step)
    : thread_(pace, std::move(clock), std::move(step), state_) {}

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

void ScenarioPacer::pace(std::shared_ptr<ScenarioClock> clock, Step step, std::shared_ptr<State> state) {
    constexpr double kPeriodSeconds = std::chrono::duration<double>(kPacerPeriod).count();
    // A measurement runs on a clock that jumps: its next period comes without waiting. Its
    // samples are computed as the clock passes them, so a period at a time keeps each step small.
    bool pending = false;
    bool running = false;
    const auto interrupted = [&] { return state->stopping || std::exchange(state->woken, false); };
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (!running)
            state->changed.wait_for(lock, pending ? kMeasuringPeriod : kPacerPeriod, interrupted);
        if (state->stopping)
            break;
        lock.unlock();
        if (running)
            clock->jump(kPeriodSeconds);
        pending = step();
        running = pending && clock->jumps();
        lock.lock();
    }
}

}  // namespace Marlix::Emulator
