#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/librarythread.h"

namespace Marlix {

// A library thread whose body is run(). A derived class stops and joins its thread in its own
// destructor: once that has run, run() has nothing left to call.
class AbstractThread {
  public:
    AbstractThread() = default;
    AbstractThread(const AbstractThread&) = delete;
    AbstractThread& operator=(const AbstractThread&) = delete;
    virtual ~AbstractThread();

    // Does nothing while a thread exists; throws std::runtime_error when none can be created.
    void start();
    // Waits for the thread to end. From the thread itself it hands it over (it would never end).
    void join();
    // The kernel's id of the running thread, written by the thread itself; 0 before that.
    uint32_t threadId() const noexcept { return threadId_.load(std::memory_order_acquire); }

  protected:
    virtual uint32_t run() = 0;

  private:
    void threadEntry();

    std::mutex mutex_;
    std::condition_variable joined_;
    LibraryThread thread_;
    // Kept while the thread may still run, so that a join from inside it is recognised.
    std::thread::id threadObjectId_;
    bool joining_ = false;
    std::atomic<uint32_t> threadId_{0};
};

}  // namespace Marlix
