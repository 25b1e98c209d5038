#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace Marlix {

// One message of the library's hidden window. When a message needs more than two words (a
// device-change notice carries a device path), the payload owns that data and lParam points at it
// until the message has been handled.
struct WindowMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::shared_ptr<const void> payload;
};

// The library's hidden message window: a queue that one thread reads and dispatches to the window's
// procedure. Posting never blocks.
class MessageWindow {
  public:
    using Procedure = void (*)(MessageWindow& window, const WindowMessage& message);

    explicit MessageWindow(Procedure procedure) : procedure_(procedure) {}
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void post(uint32_t message, uintptr_t wParam, std::shared_ptr<const void> payload);
    // Waits for the next message.
    WindowMessage getMessage();
    void dispatch(const WindowMessage& message) { procedure_(*this, message); }

  private:
    void enqueue(WindowMessage message);

    const Procedure procedure_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<WindowMessage> queue_;
};

}  // namespace Marlix
