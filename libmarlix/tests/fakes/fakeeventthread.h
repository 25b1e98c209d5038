#pragma once
// The event thread of a fake instrument: runs posted tasks one at a time, in order, the way an
// instrument's event thread delivers its events.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/librarythread.h"

namespace Marlix::Fakes {

class FakeEventThread {
  public:
    FakeEventThread() : state_(std::make_shared<State>()), thread_([state = state_] { run(state); }) {}
    ~FakeEventThread() { stop(); }
    FakeEventThread(const FakeEventThread&) = delete;
    FakeEventThread& operator=(const FakeEventThread&) = delete;

    // The task may drop the owner's last reference; from the push on nothing here touches the owner.
    void post(std::function<void()> task) {
        const std::shared_ptr<State> state = state_;
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping) {
                return;
            }
            state->tasks.push_back(std::move(task));
        }
        state->changed.notify_all();
    }

    // True once every task posted so far has run; false at the deadline, or when asked from a task.
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (thread_.isCurrent()) {
            return false;
        }
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_until(lock, std::chrono::steady_clock::now() + timeout,
                                          [&] { return state_->tasks.empty() && !state_->busy; });
    }

    std::thread::id id() const { return thread_.id(); }

    // Waits for the running task and drops the queued ones. Called from a task (the fake's last
    // reference went on its own event thread) it hands the thread over to end after that task.
    void stop() {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            state_->tasks.clear();
        }
        state_->changed.notify_all();
        thread_.end();
    }

  private:
    // Shared with the thread so that a thread left to end by itself never touches a dead owner.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool busy = false;
        bool stopping = false;
    };

    static void run(std::shared_ptr<State> state) {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->stopping) {
                return;
            }
            std::function<void()> task = std::move(state->tasks.front());
            state->tasks.pop_front();
            state->busy = true;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            state->busy = false;
            state->changed.notify_all();
        }
    }

    std::shared_ptr<State> state_;
    LibraryThread thread_;
};

}  // namespace Marlix::Fakes
