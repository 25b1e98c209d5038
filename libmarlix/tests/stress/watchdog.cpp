/*
 * Times one call at a time, with the state between begin() and end() guarded by a mutex. end()
 * wakes nobody: the watching thread notices at its deadline or at the next begin().
 */
#include "watchdog.h"

#include <cstdlib>

namespace stress {

// thread_ is declared last, so all that watch() uses exists before the thread starts.
CallWatchdog::CallWatchdog(std::chrono::milliseconds hangLimit, std::function<void(const std::string&)> onHang)
    : hangLimit_(hangLimit), onHang_(std::move(onHang)), thread_([this] { watch(); }) {}

CallWatchdog::~CallWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void CallWatchdog::begin(const char* call) {
    {
        std::lock_guard lock(mutex_);
        call_ = call;
        since_ = std::chrono::steady_clock::now();
        inCall_ = true;
    }
    changed_.notify_one();
}

void CallWatchdog::end() {
    std::lock_guard lock(mutex_);
    inCall_ = false;
}

void CallWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!inCall_) {
            changed_.wait(lock, [this] { return stopping_ || inCall_; });
            continue;
        }
        const auto deadline = since_ + hangLimit_;
        const auto started = since_;
        // A changed start time means another call is running, which gets a deadline of its own.
        if (changed_.wait_until(lock, deadline, [this, started] { return stopping_ || !inCall_ || since_ != started; }))
            continue;
        const std::string call = call_;
        lock.unlock();
        onHang_(call);
        // Skips destructors and exit handlers, which could wait for the stuck call.
        std::_Exit(3);
    }
}

}  // namespace stress
