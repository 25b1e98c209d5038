/*
 * One mutex guards the open flag and the list of threads inside. enter adds the calling thread,
 * the passage's destructor removes it and wakes the waiters, and close and awaitDataReady wait for
 * that.
 */
#include "models/vk8/statuseventgatevk8.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Marlix {
namespace {

constexpr std::chrono::seconds kPassageDeadline{1};

}  // namespace

StatusEventGateVK8::Passage::~Passage() {
    if (gate_ == nullptr)
        return;
    {
        std::lock_guard lock(gate_->mutex_);
        // Looks up the current thread, so a passage must end on the thread that entered. One entry
        // goes at a time, which keeps nested passages counted.
        const auto self = std::find(gate_->inside_.begin(), gate_->inside_.end(), std::this_thread::get_id());
        if (self != gate_->inside_.end())
            gate_->inside_.erase(self);
    }
    gate_->changed_.notify_all();
}

// Call it only on a passage that tested true, as gate_ is null otherwise. Waiters learn of the
// closing when the destructor notifies.
bool StatusEventGateVK8::Passage::takeDataReady() const {
    std::lock_guard lock(gate_->mutex_);
    return std::exchange(gate_->open_, false);
}

StatusEventGateVK8::Passage StatusEventGateVK8::enter(const std::function<void()>& read) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return Passage(nullptr);
    read();
    inside_.push_back(std::this_thread::get_id());
    return Passage(this);
}

bool StatusEventGateVK8::openWith(const std::function<bool()>& send) {
    std::lock_guard lock(mutex_);
    open_ = send();
    return open_;
}

void StatusEventGateVK8::close() {
    std::unique_lock lock(mutex_);
    // Closed before the wait, so no further event can enter meanwhile.
    open_ = false;
    waitForOthers(lock, false);
}

void StatusEventGateVK8::awaitDataReady() {
    std::unique_lock lock(mutex_);
    if (isInside())
        return;
    waitForOthers(lock, true);
    open_ = false;
}

void StatusEventGateVK8::waitForOthers(std::unique_lock<std::mutex>& lock, bool closedByDataReady) {
    const auto self = std::this_thread::get_id();
    changed_.wait_until(lock, std::chrono::steady_clock::now() + kPassageDeadline, [&] {
        // The caller's own entries don't count, or stopping from inside a passage would wait for
        // itself until the deadline.
        return !(closedByDataReady && open_) &&
               std::all_of(inside_.begin(), inside_.end(), [&](std::thread::id t) { return t == self; });
    });
}

bool StatusEventGateVK8::isInside() const {
    return std::find(inside_.begin(), inside_.end(), std::this_thread::get_id()) != inside_.end();
}

}  // namespace Marlix
