#pragma once
// Collects what listeners hear on the event thread and lets a test wait, with a wide deadline, for a
// number of calls.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix::Testing {

struct EventRecorder {
    struct Heard {
        int listener;
        uint8_t event;
        std::thread::id thread;
    };

    // Notifies under the lock: once a waiter has seen the call, the recorder is no longer touched.
    void record(int listener, uint8_t event) {
        std::lock_guard lock(mutex);
        heard.push_back(Heard{listener, event, std::this_thread::get_id()});
        changed.notify_all();
    }

    bool waitFor(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return heard.size() >= count; });
    }

    std::size_t count() {
        std::lock_guard lock(mutex);
        return heard.size();
    }

    std::vector<Heard> all() {
        std::lock_guard lock(mutex);
        return heard;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Heard> heard;
};

}  // namespace Marlix::Testing
