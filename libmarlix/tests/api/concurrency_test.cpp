// Start-up, shut-down and calls from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <thread>
#include <vector>

#include "api_test_support.h"
#include "watchdog.h"

using namespace api_test;

namespace {

// Runs start, stop and list calls from several threads at once and judges them by the last status,
// which each thread keeps for itself. One test has starter threads take and release the library in
// rounds while other threads call in without a hold of their own. The other orders its threads
// with latches, so that a status set before start-up is read back after it. The threaded work runs
// under a watchdog, and the totals are checked once the threads are joined.
class LibraryStartRace : public LibraryTest {};

// A LibInit that has returned holds the library up: its own calls succeed until its LibExit, while
// other threads start and stop it around them. Calls from outside see either state, never a half.
TEST_F(LibraryStartRace, InitExitAndCalls) {
    constexpr int kStarters = 4;
    constexpr int kRounds = 25;
    std::atomic<bool> starting{true};
    std::atomic<int> failures{0};

    withWatchdog("LibInit and LibExit racing calls", kHangLimit, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kStarters; ++t) {
            threads.emplace_back([&] {
                for (int round = 0; round < kRounds; ++round) {
                    LibInit();
                    // This thread's LibInit is not yet matched by its LibExit, so the answer must
                    // be 1 whatever the other starters do.
                    if (LibIsInitialized() != 1)
                        ++failures;
                    LstGetCount();
                    if (LibGetLastStatus() != MARLIX_STATUS_SUCCESS)
                        ++failures;
                    LibExit();
                }
            });
        }
        for (int t = 0; t < 2; ++t) {
            // The index is captured by value because the loop changes it while the thread runs.
            threads.emplace_back([&, t] {
                while (starting.load()) {
                    if (t == 0)
                        LstGetCount();
                    else
                        LstUpdate();
                    // Without a hold of its own this thread may find the library up or down, so
                    // both statuses pass.
                    const int32_t status = LibGetLastStatus();
                    if (status != MARLIX_STATUS_SUCCESS && status != MARLIX_STATUS_LIBRARY_NOT_INITIALIZED)
                        ++failures;
                }
            });
        }
        for (int t = 0; t < kStarters; ++t)
            threads[static_cast<std::size_t>(t)].join();
        // Cleared only after the starters are joined, which keeps outside calls going through
        // every start and stop.
        starting = false;
        for (std::size_t t = kStarters; t < threads.size(); ++t)
            threads[t].join();
    });

    EXPECT_EQ(failures.load(), 0);
    // All 100 LibInit calls (4 threads, 25 rounds) have had their LibExit, so the library must be
    // down.
    EXPECT_EQ(LibIsInitialized(), 0);
    EXPECT_EQ(LstGetCount(), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

class LastStatusPerThread : public LibraryTest {};

TEST_F(LastStatusPerThread, EachThreadReadsItsOwnLastCall) {
    std::latch failedBeforeInit(1);
    std::latch othersSucceeded(1);
    int32_t laterStatus = 0;
    std::string laterName;

    withWatchdog("threads reading their own status", kHangLimit, [&] {
        std::thread early([&] {
            LstGetCount();
            failedBeforeInit.count_down();
            othersSucceeded.wait();
            // Three threads have succeeded by now; a status shared between threads would read
            // SUCCESS here.
            laterStatus = LibGetLastStatus();
            laterName = LibGetLastStatusStr();
        });
        failedBeforeInit.wait();
        LibInit();
        std::vector<std::thread> others;
        std::atomic<int> successes{0};
        for (int t = 0; t < 3; ++t) {
            others.emplace_back([&] {
                LstGetCount();
                if (LibGetLastStatus() == MARLIX_STATUS_SUCCESS)
                    ++successes;
            });
        }
        for (auto& other : others)
            other.join();
        EXPECT_EQ(successes.load(), 3);
        othersSucceeded.count_down();
        early.join();
    });

    EXPECT_EQ(laterStatus, MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    EXPECT_EQ(laterName, "LIBRARY_NOT_INITIALIZED");
}

}  // namespace
