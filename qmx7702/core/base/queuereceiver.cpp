/*
 * Queues bus messages under a mutex and hands them over whole.
 */
#include "core/base/queuereceiver.h"

#include <utility>

void QueueReceiver::post(uint32_t topic, uint32_t wparam, uint32_t lparam) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({topic, wparam, lparam});
    }
    // Notifies after the lock is released, so a woken waiter can take it at once.
    posted_.notify_all();
}

std::vector<BusMessage> QueueReceiver::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
}

std::vector<BusMessage> QueueReceiver::take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and skips the wait when messages are already queued.
    posted_.wait_until(lock, std::chrono::steady_clock::now() + timeout, [this] { return !queue_.empty(); });
    return std::exchange(queue_, {});
}
