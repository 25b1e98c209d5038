// The stop of a block measurement whose trigger never comes: a real-time wait of about a second.
#include <gtest/gtest.h>

#include <chrono>

#include "usb/measuringbench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

TEST(OscilloscopeFX2, StopGivesUpWaitingForATriggerThatNeverComes) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    bench.generic->triggerNever();
    ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(scope.stop());
    const double waited = secondsSince(started);
    EXPECT_GE(waited, 0.9);
    EXPECT_LE(waited, 5.0);
    EXPECT_TRUE(bench.events.ids().empty());
}

}  // namespace
