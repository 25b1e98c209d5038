#include "platform/messagewindow.h"

#include <utility>

namespace Marlix {

void MessageWindow::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    enqueue(WindowMessage{message, wParam, lParam, nullptr});
}

void MessageWindow::post(uint32_t message, uintptr_t wParam, std::shared_ptr<const void> payload) {
    const auto lParam = reinterpret_cast<intptr_t>(payload.get());
    enqueue(WindowMessage{message, wParam, lParam, std::move(payload)});
}

void MessageWindow::enqueue(WindowMessage message) {
    // Notified under the lock: once the reader has the message it may destroy the window, so the
    // poster must be done with it by the time the lock is free.
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
    posted_.notify_one();
}

WindowMessage MessageWindow::getMessage() {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return !queue_.empty(); });
    WindowMessage next = std::move(queue_.front());
    queue_.pop_front();
    return next;
}

}  // namespace Marlix
