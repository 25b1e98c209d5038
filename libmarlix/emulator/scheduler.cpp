#include "emulator/scheduler.h"

#include <algorithm>

namespace Marlix::Emulator {

Scheduler::~Scheduler() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->pending.clear();
    }
    state_->changed.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void Scheduler::after(std::chrono::milliseconds delay, std::function<void()> change) {
    std::lock_guard lock(state_->mutex);
    state_->pending.push_back(Pending{std::chrono::steady_clock::now() + delay, std::move(change)});
    if (!thread_.joinable())
        thread_ = std::thread(&Scheduler::run, state_);
    state_->changed.notify_all();
}

void Scheduler::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        auto& pending = state->pending;
        if (pending.empty()) {
            state->changed.wait(lock);
            continue;
        }
        const auto next = std::min_element(pending.begin(), pending.end(),
                                           [](const Pending& a, const Pending& b) { return a.due < b.due; });
        // A copy: the wait reads its deadline again on waking, when after() may have moved the list.
        const auto due = next->due;
        if (std::chrono::steady_clock::now() < due) {
            state->changed.wait_until(lock, due);
            continue;
        }
        auto change = std::move(next->change);
        pending.erase(next);
        lock.unlock();
        change();
        // Its captures go before the lock is taken again: they may own the scheduler.
        change = nullptr;
        lock.lock();
    }
}

}  // namespace Marlix::Emulator
