#include "emulator/scheduler.h"

#include <algorithm>

namespace Marlix::Emulator {

Scheduler::~Scheduler() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Scheduler::after(std::chrono::milliseconds delay, std::function<void()> change) {
    std::lock_guard lock(mutex_);
    pending_.push_back(Pending{std::chrono::steady_clock::now() + delay, std::move(change)});
    if (!thread_.joinable())
        thread_ = std::thread(&Scheduler::run, this);
    changed_.notify_all();
}

void Scheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto next = std::min_element(pending_.begin(), pending_.end(),
                                           [](const Pending& a, const Pending& b) { return a.due < b.due; });
        // A copy: the wait reads its deadline again on waking, when after() may have moved the list.
        const auto due = next->due;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        auto change = std::move(next->change);
        pending_.erase(next);
        lock.unlock();
        change();
        lock.lock();
    }
}

}  // namespace Marlix::Emulator
