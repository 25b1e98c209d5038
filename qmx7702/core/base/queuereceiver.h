#pragma once
// A bus receiver that keeps what is posted to it until someone drains it: the stand-in for a
// window in tests, where the test plays the window's own thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/base/messagebus.h"

struct BusMessage {
    uint32_t topic = 0;
    uint32_t wparam = 0;
    uint32_t lparam = 0;
    bool operator==(const BusMessage&) const = default;
};

class QueueReceiver : public MessageReceiver {
  public:
    void post(uint32_t topic, uint32_t wparam, uint32_t lparam) override;

    // Removes and returns everything posted so far, oldest first.
    std::vector<BusMessage> take();
    // The same, but first waits up to timeout for a message when none is there; empty when
    // none came.
    std::vector<BusMessage> take(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<BusMessage> queue_;
};
