// The VK8's connection test on the emulated board: the verdicts its record gives each channel with
// safe ground on and off, all 0 when the record cannot be read, and a test a stop has dropped left
// unevaluated; data ready is passed on in every case.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "models/vk8connectiontestbench.h"

namespace Marlix::Testing::vk8connectiontest {
namespace {

using Verdicts = std::vector<MlTriState_t>;

Verdicts verdicts(Vk8Probe& scope) {
    const auto& results = scope.getConnectionTestData();
    return Verdicts(results.data(), results.data() + results.count());
}

// Channel 0 connected; 1 with only its first step apart from the open input's; 2 the same with
// safe ground on, which leaves the second step out; 3 open.
constexpr std::array<bool, 4> kSafeGround{false, false, true, false};
const Verdicts kExpected{2, 1, 2, 1};

void writeRecords(Vk8Bench& bench) {
    const Vk8Probe& scope = *bench.scope;
    const std::array<std::array<double, 4>, 4> volts{
        vk8ConnectionVolts(scope, 0, true, true), vk8ConnectionVolts(scope, 1, true, false),
        vk8ConnectionVolts(scope, 2, true, false), vk8ConnectionVolts(scope, 3, false, true)};
    for (std::uint16_t c = 0; c < 4; ++c)
        ASSERT_TRUE(writeVk8ConnectionRecord(bench, c, volts[c])) << c;
}

// A test of every channel run to its data ready, which is the n-th; its verdicts.
Verdicts runTest(Vk8Bench& bench, Vk8DataReadyCount& dataReady, Vk8Start& start, int n) {
    EXPECT_TRUE(startVk8ConnectionTest(bench, start, kSafeGround));
    writeRecords(bench);
    bench.board->raiseEvent(kVk8DataReadyEvent);
    EXPECT_EQ(dataReady.waitFor(n), n);
    return verdicts(*bench.scope);
}

TEST(Vk8ConnectionTest, VerdictsOfTheRecordWithSafeGroundOnAndOff) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8DataReadyCount dataReady(scope);
    Vk8Start start(16, 1e6, 1000, 0xF);
    EXPECT_EQ(runTest(bench, dataReady, start, 1), kExpected);
    // A test runs at 14 bits whatever the resolution asked.
    EXPECT_EQ(scope.getDataRawValueZero(0), 8192U);
}

TEST(Vk8ConnectionTest, RecordThatCannotBeReadLeavesEveryResultNought) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8DataReadyCount dataReady(scope);
    Vk8Start start(14, 1e6, 1000, 0xF);
    ASSERT_EQ(runTest(bench, dataReady, start, 1), kExpected);

    // The second read-out's address is refused: fewer samples than the record.
    ASSERT_TRUE(startVk8ConnectionTest(bench, start, kSafeGround));
    bench.board->refuseRegisterWrites(25, 1);
    bench.board->raiseEvent(kVk8DataReadyEvent);
    ASSERT_EQ(dataReady.waitFor(2), 2);
    EXPECT_EQ(verdicts(scope), Verdicts(4, 0));
}

TEST(Vk8ConnectionTest, StoppedTestIsNotEvaluated) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8DataReadyCount dataReady(scope);
    Vk8Start start(14, 1e6, 1000, 0xF);
    ASSERT_EQ(runTest(bench, dataReady, start, 1), kExpected);

    ASSERT_TRUE(startVk8ConnectionTest(bench, start, {true, true, true, true}));
    for (std::uint16_t c = 0; c < 4; ++c)
        ASSERT_TRUE(writeVk8ConnectionRecord(bench, c, vk8ConnectionVolts(scope, c, false, false)));
    EXPECT_TRUE(scope.stop());
    // A data ready still on its way after the stop: passed on, the test not evaluated.
    bench.board->raiseEvent(kVk8DataReadyEvent);
    ASSERT_EQ(dataReady.waitFor(2), 2);
    EXPECT_EQ(verdicts(scope), kExpected);
}

}  // namespace
}  // namespace Marlix::Testing::vk8connectiontest
