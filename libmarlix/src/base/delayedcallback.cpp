#include "base/delayedcallback.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <utility>

namespace Marlix {
namespace {

// A century: far beyond any real delay, and still clear of overflow on the steady clock.
constexpr double kLongestDelayMs = 100.0 * 365 * 24 * 3600 * 1000;

// The delay rounded to the nearest millisecond, halves up; NaN and negative delays are due at once.
std::chrono::milliseconds delayDuration(double seconds) {
    const double milliseconds = std::floor(seconds * 1000.0 + 0.5);
    if (!(milliseconds > 0))
        return std::chrono::milliseconds(0);
    if (milliseconds > kLongestDelayMs)
        return std::chrono::milliseconds(static_cast<int64_t>(kLongestDelayMs));
    return std::chrono::milliseconds(static_cast<int64_t>(milliseconds));
}

}  // namespace

struct DelayedCallback::State {
    State(Function fn_, void* data_, WeakLink keepAlive_, double delaySeconds_)
        : fn(fn_), data(data_), keepAlive(std::move(keepAlive_)), delaySeconds(delaySeconds_) {}

    const Function fn;
    void* const data;
    const WeakLink keepAlive;
    const double delaySeconds;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> cancelled{false};
};

DelayedCallback::DelayedCallback(Function fn, void* data, double delaySeconds)
    : DelayedCallback(fn, data, WeakLink(), delaySeconds) {}

DelayedCallback::DelayedCallback(Function fn, void* data, WeakLink keepAlive, double delaySeconds)
    : state_(std::make_shared<State>(fn, data, std::move(keepAlive), delaySeconds)),
      thread_([state = state_] { run(state); }),
      threadId_(thread_.id()) {}

DelayedCallback::~DelayedCallback() {
    cancel();
}

void DelayedCallback::run(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    const auto deadline = std::chrono::steady_clock::now() + delayDuration(state->delaySeconds);
    const auto cancelled = [&] { return state->cancelled.load(); };
    if (cancelled() || state->wake.wait_until(lock, deadline, cancelled))
        return;
    if (!state->keepAlive) {
        state->fn(state->data);
        return;
    }
    // The last reference to the data may go with this hold, and with it this callback object.
    WeakLink::Hold hold = state->keepAlive.lock();
    if (hold)
        state->fn(state->data);
}

void DelayedCallback::cancel() {
    if (std::this_thread::get_id() == threadId_) {
        // The function is running on this thread and holds the state's mutex: neither lock nor join.
        state_->cancelled = true;
        LibraryThread self;
        {
            std::lock_guard lock(threadMutex_);
            self = std::move(thread_);
        }
        self.end();
        return;
    }
    {
        // Waits for a running function to return.
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->wake.notify_all();
    LibraryThread finished;
    {
        std::lock_guard lock(threadMutex_);
        finished = std::move(thread_);
    }
    finished.end();
}

}  // namespace Marlix
