#pragma once
// Runs changes after a delay on a thread of its own, started on first use.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix::Emulator {

class Scheduler {
  public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    // Drops what has not run yet and waits for a change that is running; from inside a change (its
    // owner let go there) it lets the thread end on its own once the change returns.
    ~Scheduler();

    void after(std::chrono::milliseconds delay, std::function<void()> change);

  private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::function<void()> change;
    };
    // Shared with the thread, which may outlive the scheduler.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Pending> pending;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<State>& state);

    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace Marlix::Emulator
