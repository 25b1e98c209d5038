#pragma once
// Runs changes after a delay on a thread of its own, started on first use.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix::Emulator {

class Scheduler {
  public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    // Drops what has not run yet and waits for a change that is running.
    ~Scheduler();

    void after(std::chrono::milliseconds delay, std::function<void()> change);

  private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::function<void()> change;
    };

    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace Marlix::Emulator
