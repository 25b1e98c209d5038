#pragma once
// How a fake hands its events to the listeners.
#include "fakeeventthread.h"

#include <chrono>
#include <functional>
#include <optional>

namespace Marlix::Fakes {

enum class EventDelivery {
    synchronous,  // on the thread that raises the event, before raise...() returns
    ownThread,    // on the fake's event thread, as an instrument delivers them
};

class FakeEventSource {
  public:
    explicit FakeEventSource(EventDelivery delivery) {
        if (delivery == EventDelivery::ownThread) {
            thread_.emplace();
        }
    }

    void deliver(std::function<void()> event) {
        if (thread_) {
            thread_->post(std::move(event));
        } else {
            event();
        }
    }

    // True once every event raised so far has been delivered.
    bool waitForEvents(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return !thread_ || thread_->waitIdle(timeout);
    }

    // Null for synchronous delivery.
    const FakeEventThread* thread() const { return thread_ ? &*thread_ : nullptr; }

    // The owning fake calls this first in its destructor, so no event runs on a half-destroyed fake.
    void stop() {
        if (thread_) {
            thread_->stop();
        }
    }

  private:
    std::optional<FakeEventThread> thread_;
};

}  // namespace Marlix::Fakes
