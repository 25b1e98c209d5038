#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace Marlix {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A wait given in seconds as milliseconds: negative waits forever, anything else is rounded up to
// whole milliseconds and capped at 4294967294 ms (one below "forever"). NaN does not wait.
uint32_t waitMilliseconds(double seconds) noexcept;

// An event that is set and cleared, manual-reset or auto-reset (a successful wait clears it).
class EventHandle {
  public:
    explicit EventHandle(bool autoReset);
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    void set();
    void reset();
    // 1 signalled, 0 time-out.
    int wait(double seconds);
    // Index of the lowest signalled event, nothing on time-out. Only that event is consumed.
    static std::optional<std::size_t> waitAny(std::span<EventHandle* const> events, double seconds);

  private:
    struct Waiter;

    bool consume();

    const bool autoReset_;
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
    std::vector<Waiter*> waiters_;
};

}  // namespace Marlix
