#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "base/librarythread.h"
#include "watchdog.h"

using namespace Marlix;
using namespace std::chrono_literals;

namespace {

// A thread whose owner is given up while the thread runs, as when an object's last reference goes
// on its own event thread. The body drops the owner after a pause and then works on a little, so
// that a joiner which did not really wait would find `done` still false.
struct OwnerDyingOnItsThread {
    std::shared_ptr<LibraryThread> owner = std::make_shared<LibraryThread>();
    std::latch assigned{1};
    std::atomic<bool> done{false};

    void start(std::chrono::milliseconds before) {
        *owner = LibraryThread([this, before] {
            assigned.wait();
            std::this_thread::sleep_for(before);
            std::shared_ptr<LibraryThread> last = std::move(owner);
            last.reset();  // ends the thread from itself: handed over
            std::this_thread::sleep_for(50ms);
            done = true;
        });
        assigned.count_down();
    }
};

}  // namespace

TEST(LibraryThread, AThreadEndedFromItselfIsJoinedBeforeUnload) {
    withWatchdog("handed-over thread", 60s, [] {
        for (const auto before : {0ms, 50ms}) {
            // 0 ms: handed over before the wait starts; 50 ms: still owned when the wait starts.
            OwnerDyingOnItsThread thread;
            thread.start(before);
            EXPECT_EQ(joinLibraryThreads(30s), 0u);
            EXPECT_TRUE(thread.done) << "waited " << before.count() << " ms";
        }
    });
}

TEST(LibraryThread, AThreadWhoseOwnerLivesOnIsLeftAtTheDeadline) {
    withWatchdog("owned thread", 60s, [] {
        std::atomic<bool> stop{false};
        LibraryThread owned([&] {
            while (!stop)
                std::this_thread::sleep_for(1ms);
        });
        EXPECT_EQ(joinLibraryThreads(20ms), 1u);
        stop = true;
        owned.end();
        EXPECT_FALSE(owned.running());
        EXPECT_EQ(joinLibraryThreads(0ms), 0u);
    });
}

TEST(LibraryThread, ManyThreadsEndedFromThemselvesAllEnd) {
    withWatchdog("handed-over threads", 60s, [] {
        std::vector<std::unique_ptr<OwnerDyingOnItsThread>> threads;
        for (int i = 0; i < 200; ++i) {
            threads.push_back(std::make_unique<OwnerDyingOnItsThread>());
            threads.back()->start(std::chrono::milliseconds(i % 3));
        }
        EXPECT_EQ(joinLibraryThreads(30s), 0u);
        for (const auto& thread : threads)
            EXPECT_TRUE(thread->done);
    });
}
