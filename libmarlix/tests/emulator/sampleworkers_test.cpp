// The workers that share a piece of sample work with the thread that asks for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulator/sampleworkers.h"
#include "watchdog.h"

using namespace Marlix::Emulator;

namespace Marlix::Testing::sampleworkers {

constexpr auto kWorkersWatchdog = std::chrono::seconds(60);

// A flag one thread raises and another waits for, up to a deadline.
class Signal {
  public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    bool await(std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, std::chrono::steady_clock::now() + limit, [this] { return raised_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace Marlix::Testing::sampleworkers

// Many jobs in a row, of few and of many parts, announced or not: each part runs once, and the job
// has ended when share returns, so its parts' results are all there to read.
TEST(SampleWorkers, EachPartOfEachJobRunsOnceBeforeShareReturns) {
    using namespace Marlix::Testing::sampleworkers;
    withWatchdog("shared jobs", kWorkersWatchdog, [] {
        SampleWorkers workers;
        for (const std::size_t parts : {0U, 1U, 2U, 3U, 4U, 7U, 64U}) {
            SCOPED_TRACE(parts);
            for (int job = 0; job < 50; ++job) {
                // Expected in time, expected but late (the workers gave up looking), or not.
                if (job % 3 == 0)
                    workers.expect(std::chrono::milliseconds(5));
                if (job % 3 == 1) {
                    workers.expect(std::chrono::microseconds(1));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                std::vector<int> runs(parts, 0);
                std::vector<std::atomic<int>> counted(parts);
                workers.share(parts, [&](std::size_t part) {
                    ++runs[part];  // a part's own slot: no lock, as the acquisition's memory
                    counted[part].fetch_add(1);
                });
                for (std::size_t k = 0; k < parts; ++k) {
                    ASSERT_EQ(runs[k], 1) << "part " << k;
                    ASSERT_EQ(counted[k].load(), 1) << "part " << k;
                }
            }
        }
    });
}

// A part that throws: the others still run, the asking thread gets the exception, and the workers
// serve the next job.
TEST(SampleWorkers, APartThatThrowsReachesTheAskingThreadOnceTheOthersHaveRun) {
    using namespace Marlix::Testing::sampleworkers;
    withWatchdog("a failing part", kWorkersWatchdog, [] {
        SampleWorkers workers;
        constexpr std::size_t kParts = 8;
        std::vector<std::atomic<int>> ran(kParts);
        try {
            workers.share(kParts, [&](std::size_t part) {
                ran[part].fetch_add(1);
                if (part == 5)
                    throw std::domain_error("part 5");
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::domain_error& error) {
            EXPECT_EQ(std::string(error.what()), "part 5");
        }
        for (std::size_t k = 0; k < kParts; ++k)
            EXPECT_EQ(ran[k].load(), 1) << "part " << k;
        std::atomic<std::size_t> after{0};
        workers.share(kParts, [&](std::size_t) { after.fetch_add(1); });
        EXPECT_EQ(after.load(), kParts);
    });
}

// A second thread asks while a job is in hand, whose part waits until that second job is done: the
// second asker does all of its parts on its own thread and returns, so neither waits on the other.
TEST(SampleWorkers, ASecondAskerWorksItsPartsItselfWhileAJobIsInHand) {
    using namespace Marlix::Testing::sampleworkers;
    withWatchdog("two askers", kWorkersWatchdog, [] {
        SampleWorkers workers;
        Signal firstInHand;
        Signal secondDone;
        std::atomic<bool> secondSeenDone{false};
        std::thread second([&] {
            ASSERT_TRUE(firstInHand.await());
            constexpr std::size_t kParts = 6;
            std::vector<std::thread::id> ranOn(kParts);
            workers.share(kParts, [&](std::size_t part) { ranOn[part] = std::this_thread::get_id(); });
            for (std::size_t k = 0; k < kParts; ++k)
                EXPECT_EQ(ranOn[k], std::this_thread::get_id()) << "part " << k;
            secondDone.raise();
        });
        std::vector<std::atomic<int>> ran(4);
        workers.share(ran.size(), [&](std::size_t part) {
            ran[part].fetch_add(1);
            if (part != 0)
                return;
            firstInHand.raise();
            secondSeenDone = secondDone.await();
        });
        second.join();
        EXPECT_TRUE(secondSeenDone.load());
        for (std::size_t k = 0; k < ran.size(); ++k)
            EXPECT_EQ(ran[k].load(), 1) << "part " << k;
    });
}

// Two threads sharing job after job at once: every part of each runs once before its share returns.
TEST(SampleWorkers, TwoThreadsAskingAtOnceEachGetEveryPartDone) {
    using namespace Marlix::Testing::sampleworkers;
    withWatchdog("askers at once", kWorkersWatchdog, [] {
        SampleWorkers workers;
        const auto ask = [&workers] {
            for (int job = 0; job < 200; ++job) {
                std::vector<int> runs(5, 0);
                workers.share(runs.size(), [&](std::size_t part) { ++runs[part]; });
                for (std::size_t k = 0; k < runs.size(); ++k)
                    ASSERT_EQ(runs[k], 1) << "job " << job << " part " << k;
            }
        };
        std::thread other(ask);
        ask();
        other.join();
    });
}
