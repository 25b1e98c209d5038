#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

// Runs body on the calling thread and aborts the whole test process when it has not returned within
// the limit, so that a deadlock fails loudly instead of hanging the run. The limits are wide: they
// catch hangs, never slowness.
template <class Body>
void withWatchdog(const char* what, std::chrono::seconds limit, Body&& body) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread dog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, limit, [&] { return done; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what,
                         static_cast<int>(limit.count()));
            std::abort();
        }
    });
    struct Finish {
        std::mutex& mutex;
        std::condition_variable& finished;
        bool& done;
        std::thread& dog;
        ~Finish() {
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            finished.notify_one();
            dog.join();
        }
    } finish{mutex, finished, done, dog};
    body();
}

inline constexpr std::chrono::seconds kHangLimit{120};

// Polls condition until it holds; false when it did not within the limit.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
