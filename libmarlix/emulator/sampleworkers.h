#pragma once
// A few threads that share out the parts of one long piece of work with the thread that asks for
// it, so that a record or a steady state computed at once takes a fraction of the time. The parts
// must not touch the same data; the threads are joined when the workers go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix::Emulator {

// Runs part(0) .. part(parts - 1), each once, on whatever threads it has; returns when all are done.
using ShareParts = std::function<void(std::size_t parts, const std::function<void(std::size_t part)>& part)>;

class SampleWorkers {
  public:
    // None for a machine of one core: the asking thread then does every part.
    SampleWorkers();
    ~SampleWorkers();
    SampleWorkers(const SampleWorkers&) = delete;
    SampleWorkers& operator=(const SampleWorkers&) = delete;

    // The threads besides the asking one.
    std::size_t helpers() const { return threads_.size(); }
    // part(0) .. part(parts - 1), each once, on this thread and the workers; returns when all
    // are done. Rethrows the first exception a part threw, once every part has ended. A thread
    // that asks while another's job is in hand runs all of its own parts itself, without waiting.
    void share(std::size_t parts, const std::function<void(std::size_t part)>& part);
    // Wakes the workers for a job that should come within this time, and keeps them looking for
    // it until then without sleeping: waking a sleeping thread costs tens of microseconds, as
    // much as the parts of a short record. The next job ends the wait.
    void expect(std::chrono::microseconds within);

  private:
    using Clock = std::chrono::steady_clock;
    void serve();
    // Takes and runs parts of the job in hand until none is left; called under the lock.
    void work(std::unique_lock<std::mutex>& lock);
    bool jobOpen(uint64_t served) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stopping_{false};
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::atomic<uint64_t> generation_{0};  // of the job in hand; changed under the lock
    std::size_t parts_ = 0;
    std::size_t next_ = 0;
    std::atomic<std::size_t> running_{0};  // changed under the lock
    std::size_t sleeping_ = 0;             // workers waiting to be woken
    bool askerSleeping_ = false;
    Clock::time_point awakeUntil_{};
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace Marlix::Emulator
