// The stop of a block measurement whose trigger never comes: a real-time wait of about a second.
#include <gtest/gtest.h>

#include <chrono>

#include "usb/measuringbench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(OscilloscopeFX2, StopGivesUpWaitingForATriggerThatNeverComes) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    bench.settings.settings.measureMode = kMeasureModeBlock;
    bench.settings.settings.recordLength = 100;
    bench.settings.settings.sampleFrequency = 1e6;
    bench.generic->triggerNever();
    ASSERT_TRUE(scope.start(&bench.settings.settings, false));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(scope.stop());
    const double waited = secondsSince(started);
    EXPECT_GE(waited, 0.9);
    EXPECT_LE(waited, 5.0);
    EXPECT_TRUE(bench.events.ids().empty());
}

}  // namespace
