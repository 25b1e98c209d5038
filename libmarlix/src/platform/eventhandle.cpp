/*
 * Events that threads set, clear and wait for, singly or several at once. A single wait sleeps on
 * the event's own condition variable, while waitAny lists a waiter from its stack with the events
 * it watches, and set() wakes both kinds. Locks nest in one order, the event's before the
 * waiter's, so waitAny must not look at events while it holds its waiter's lock.
 */
#include "platform/eventhandle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Marlix {
namespace {

constexpr double kLongestTimedWaitMs = 4294967294.0;

std::chrono::steady_clock::time_point deadlineAfter(uint32_t milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

// A waitAny caller, woken by any of its events.
struct EventHandle::Waiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool pinged = false;

    void ping() {
        std::lock_guard lock(mutex);
        pinged = true;
        woken.notify_one();
    }
};

uint32_t waitMilliseconds(double seconds) noexcept {
    // NaN compares false with everything, so it would slip past both range checks into the cast.
    if (std::isnan(seconds))
        return 0;
    if (seconds < 0)
        return kWaitForever;
    // Rounding up keeps a short wait from ending early: 0.0015 s is 1.5 ms and waits 2 ms.
    const double milliseconds = std::ceil(seconds * 1000.0);
    if (milliseconds > kLongestTimedWaitMs)
        return static_cast<uint32_t>(kLongestTimedWaitMs);
    return static_cast<uint32_t>(milliseconds);
}

EventHandle::EventHandle(bool autoReset) : autoReset_(autoReset) {}

void EventHandle::set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    signalled_.notify_all();
    for (Waiter* waiter : waiters_)
        waiter->ping();
}

void EventHandle::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool EventHandle::consume() {
    std::lock_guard lock(mutex_);
    if (!set_)
        return false;
    if (autoReset_)
        set_ = false;
    return true;
}

int EventHandle::wait(double seconds) {
    const uint32_t milliseconds = waitMilliseconds(seconds);
    std::unique_lock lock(mutex_);
    const auto isSet = [this] { return set_; };
    if (milliseconds == kWaitForever)
        signalled_.wait(lock, isSet);
    else if (!signalled_.wait_until(lock, deadlineAfter(milliseconds), isSet))
        return 0;
    // set() wakes all sleepers, but the first to get the lock clears the flag and the rest sleep
    // on.
    if (autoReset_)
        set_ = false;
    return 1;
}

std::optional<std::size_t> EventHandle::waitAny(std::span<EventHandle* const> events, double seconds) {
    const uint32_t milliseconds = waitMilliseconds(seconds);
    const auto deadline = deadlineAfter(milliseconds == kWaitForever ? 0 : milliseconds);
    const auto firstSignalled = [&]() -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < events.size(); ++index) {
            if (events[index]->consume())
                return index;
        }
        return std::nullopt;
    };

    // Registered before the first look, so a set() after that look still wakes this waiter.
    Waiter waiter;
    for (EventHandle* event : events) {
        std::lock_guard lock(event->mutex_);
        event->waiters_.push_back(&waiter);
    }
    std::optional<std::size_t> found;
    while (!(found = firstSignalled())) {
        std::unique_lock lock(waiter.mutex);
        const auto pinged = [&] { return waiter.pinged; };
        if (milliseconds == kWaitForever) {
            waiter.woken.wait(lock, pinged);
        } else if (!waiter.woken.wait_until(lock, deadline, pinged)) {
            lock.unlock();
            // One last look, for a set() that has not reached its ping yet.
            found = firstSignalled();
            break;
        }
        waiter.pinged = false;
    }
    // The waiter is about to leave the stack. set() pings under the event's lock, so after the
    // removal no thread can still touch it.
    for (EventHandle* event : events) {
        std::lock_guard lock(event->mutex_);
        std::erase(event->waiters_, &waiter);
    }
    return found;
}

}  // namespace Marlix
