#pragma once
// A mutex that a background worker, taking it again and again for steps of its work, takes only
// once nobody else waits for it: an emulated instrument's registers then answer between two steps
// of its sample work, as a real instrument's answer while it samples, however soon the worker
// comes back for the next step.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Marlix::Emulator {

class CallersFirstMutex {
  public:
    void lock();
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }
    // For the worker: lock() once no caller waits, or after the deadline whoever waits.
    void lockAfterCallers();
    // How many callers wait for the mutex now.
    int callersWaiting() const;

  private:
    // Longer than a caller needs to come up and take its turn, short beside a step of work.
    static constexpr std::chrono::milliseconds kTurnDeadline{50};

    std::mutex mutex_;
    mutable std::mutex turnMutex_;
    std::condition_variable turnChanged_;
    int waiting_ = 0;  // under turnMutex_
};

}  // namespace Marlix::Emulator
