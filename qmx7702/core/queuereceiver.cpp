/*
 * Collects posted messages under a lock until take hands over the whole batch and leaves the queue
 * empty.
 */
#include "core/queuereceiver.h"

#include <utility>

void QueueReceiver::post(uint32_t topic, uint32_t wparam, uint32_t lparam) {
    const std::lock_guard lock(mutex_);
    queue_.push_back({topic, wparam, lparam});
}

std::vector<BusMessage> QueueReceiver::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
}
