// A scenario's clock: real time stretched by the time scale, and at a scale of 0 a measurement
// that runs is carried to its end without waiting for real time, exactly as it would have run.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "emulator/scenarioclock.h"
#include "emulator/vk7/scenariovk7.h"
#include "vk7scopedriver.h"

using namespace Marlix::Emulator;
using namespace Marlix::Testing;
using namespace std::chrono_literals;

namespace {

double realSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(ScenarioClock, RealTimeStretchedByTheScaleAndOnlyAScaleOfZeroJumps) {
    for (const double scale : {1.0, 4.0, 0.0}) {
        SCOPED_TRACE(scale);
        ScenarioClock clock(scale);
        const auto start = std::chrono::steady_clock::now();
        const double from = clock.now();
        clock.jump(10.0);
        clock.jump(-5.0);  // never back
        std::this_thread::sleep_for(40ms);
        const double moved = clock.now() - from;
        const double real = realSeconds(start);
        const double jumped = scale == 0.0 ? 10.0 : 0.0;
        const double rate = scale == 0.0 ? 1.0 : 1.0 / scale;
        EXPECT_GE(moved, jumped + 0.04 * rate);
        EXPECT_LE(moved, jumped + real * rate);
    }
    for (const double wrong : {-1.0, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(ScenarioClock{wrong}, std::invalid_argument);
}

// Instruments sharing a clock that jumps: it moves only as far as the one that asked least since it
// began, until that one rests; real time passes on all of it alike, so only lower bounds hold.
TEST(ScenarioClock, SharedJumpsMoveAsFarAsTheJumperThatAskedLeast) {
    ScenarioClock clock(0.0);
    const int fast = 0;
    const int slow = 0;
    const double from = clock.now();
    clock.jumpAs(&fast, 10.0);
    clock.jumpAs(&slow, 1.0);
    clock.jumpAs(&fast, 10.0);
    // The slow one began where the first had moved it, at 10 s, and asked for 1 s since.
    const double both = clock.now() - from;
    EXPECT_GE(both, 11.0);
    EXPECT_LT(both, 12.0) << "the slow one holds it back";
    clock.rest(&slow);
    EXPECT_GE(clock.now() - from, 20.0) << "the fast one alone";
    clock.rest(&fast);
    clock.jumpAs(&slow, 1.0);
    EXPECT_GE(clock.now() - from, 21.0) << "a jumper that begins again starts from where the clock stands";
}

// A set-up whose time-out lies a second of emulated time ahead; the pacer alone moves the clock.
// The real time at which an emulated time comes: what the pacer waits until.
TEST(ScenarioClock, AnEmulatedTimeComesAtTheRealTimeTheScaleGives) {
    for (const double scale : {1.0, 4.0}) {
        SCOPED_TRACE(scale);
        const ScenarioClock clock(scale);
        const auto before = std::chrono::steady_clock::now();
        const double at = clock.now() + 0.5;
        const auto after = std::chrono::steady_clock::now();
        const auto real = clock.realTimeOf(at);
        const auto stretched = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(0.5 * scale));
        EXPECT_GE(real, before + stretched - 1us);
        EXPECT_LE(real, after + stretched + 1us);
    }
}

TEST(ScenarioClock, AScaleOfZeroRunsAMeasurementAsFastAsItComputes) {
    Vk7ScenarioKnobs knobs;
    knobs.timeScale = 0.0;
    Vk7Bench bench(ScenarioVk7::create(knobs, Circuit{}));
    const auto& vk7 = dynamic_cast<const ScenarioVk7&>(*bench.vk7);
    Vk7EventPipe pipe(bench);
    ScopeSetUp s;
    s.divider = 200000;  // 1 kHz
    s.triggers[0] = edgeTrigger(0, 0.99, 0.01);  // 0 V never reaches it
    s.timeOut = 250;
    const uint64_t timeOutAt = 24 + uint64_t{s.timeOut} * s.granule();
    const double lasts = static_cast<double>(timeOutAt + s.recordLength) / s.sampleFrequency();
    ASSERT_GT(lasts, 1.0);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(setUpMeasurement(bench, s));
    const double setUpAt = bench.vk7->setUpLog().back().time;
    while (bench.vk7->isPending() && realSeconds(start) < 30.0)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(bench.vk7->isPending());
    EXPECT_LT(realSeconds(start), lasts / 2);
    EXPECT_GE(vk7.now() - setUpAt, lasts);
    // The instrument raises its events after the measurement has ended: they may still be on their way.
    std::vector<uint8_t> events;
    while (events.size() < 2 && realSeconds(start) < 30.0) {
        const std::vector<uint8_t> more = pipe.events();
        events.insert(events.end(), more.begin(), more.end());
        if (events.size() < 2)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(events, (std::vector<uint8_t>{6, 4}));
    const auto t = readTriggers(bench, s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].timedOut);
    EXPECT_EQ(t[0].position, static_cast<int64_t>(timeOutAt));

    // Nothing runs: the clock keeps to real time. The real interval encloses the clock's, so a
    // thread descheduled between two readings cannot make the clock look fast.
    const auto idleStart = std::chrono::steady_clock::now();
    const double idle = vk7.now();
    std::this_thread::sleep_for(40ms);
    const double idleEnd = vk7.now();
    const double realIdle = realSeconds(idleStart);
    EXPECT_LE(idleEnd - idle, realIdle + 0.002);
}

}  // namespace
