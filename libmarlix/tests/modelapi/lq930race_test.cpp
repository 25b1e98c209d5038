// The LQ930's raw limits are recomputed on the event thread at every data ready while the caller
// converts the blocks it fetches with them: stream after stream, the range switching between the
// two range sets, every fetched sample within its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "lq930scenario.h"
#include "stressrounds.h"
#include "watchdog.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace modelapi::lq930race {
namespace {

constexpr uint64_t kLength = 1000;
constexpr double kRate = 125e3;
constexpr int kBlocksPerStream = 3;

class Lq930Race : public Lq930Scenario {};

TEST_F(Lq930Race, DataReadyRecomputesTheLimitsWhileTheCallerConverts) {
    plugLq930();
    withWatchdog("LQ930 limits race", std::chrono::seconds(240), [&] {
        setUp(kStream, kRate, 2.0, kLength);
        const int rounds = stressRounds(20);
        for (int round = 0; round < rounds; ++round) {
            const double range = round % 2 == 0 ? 2.0 : 400.0;
            ASSERT_EQ(ScpChSetRange(scope, 0, range), range);
            ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
            for (int block = 0; block < kBlocksPerStream; ++block) {
                const std::vector<float> record = nextStreamRecord(kLength);
                ASSERT_EQ(record.size(), kLength) << round << "/" << block;
                const auto [low, high] = std::minmax_element(record.begin(), record.end());
                EXPECT_GE(*low, -range);
                EXPECT_LE(*high, range);
                // The 1 V sine fills half the 2 V range; on the 400 V one it is a few codes.
                if (range == 2.0) {
                    EXPECT_GT(*high, 0.9f) << round;
                }
            }
            ScpStop(scope);
        }
    });
}

}  // namespace
}  // namespace modelapi::lq930race
