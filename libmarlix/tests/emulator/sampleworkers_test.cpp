// The workers that share a piece of sample work with the thread that asks for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/sampleworkers.h"
#include "watchdog.h"

using namespace Marlix::Emulator;

namespace Marlix::Testing::sampleworkers {

constexpr auto kWorkersWatchdog = std::chrono::seconds(60);

}  // namespace Marlix::Testing::sampleworkers

// Many jobs in a row, of few and of many parts: each part runs once, and the job has ended when
// share returns, so its parts' results are all there to read.
TEST(SampleWorkers, EachPartOfEachJobRunsOnceBeforeShareReturns) {
    using namespace Marlix::Testing::sampleworkers;
    withWatchdog("shared jobs", kWorkersWatchdog, [] {
        SampleWorkers workers;
        for (const std::size_t parts : {0U, 1U, 2U, 3U, 4U, 7U, 64U}) {
            SCOPED_TRACE(parts);
            for (int job = 0; job < 50; ++job) {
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
