/*
 * Checks how a wait given in seconds becomes milliseconds, and how events that reset themselves or
 * stay set answer waits on one or several of them. A single wait gives 1 for a set event and 0 for
 * a time-out, while waitAny gives the index of the event it took or nullopt. Waits that depend on
 * another thread run under a watchdog, so a lost wake-up cannot block the run unnoticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/eventhandle.h"
#include "watchdog.h"

using namespace Marlix;

TEST(EventHandle, WaitSecondsBecomeWholeMillisecondsRoundedUp) {
    struct Case {
        double seconds;
        uint32_t milliseconds;
    };
    // Any negative time waits forever, even -0.0005, which rounding up first would turn into 0.
    // Finite waits stop at 4294967294, one below the largest uint32_t: 4294967.2945 s is
    // 4294967294.5 ms, and rounding that up would pass the cap.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{-1, kWaitForever},
             Case{-0.0005, kWaitForever},
             Case{-infinity, kWaitForever},
             Case{0, 0},
             Case{0.0001, 1},
             Case{0.001, 1},
             Case{0.0015, 2},
             Case{2.5, 2500},
             Case{4294967.294, 4294967294u},
             Case{4294967.2945, 4294967294u},
             Case{5e6, 4294967294u},
             Case{infinity, 4294967294u},
             Case{nan, 0},
         }) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(waitMilliseconds(c.seconds), c.milliseconds);
    }
}

TEST(EventHandle, WaitsAnswerSignalledOrTimedOut) {
    EventHandle event(false);
    EXPECT_EQ(event.wait(0.0001), 0);
    EXPECT_EQ(event.wait(0), 0);
    event.set();
    EXPECT_EQ(event.wait(0), 1);
    // Returns at once despite the long limit, because the previous wait left this manual-reset
    // event set.
    EXPECT_EQ(event.wait(5e6), 1);
}

TEST(EventHandle, ManualResetStaysSetAndAutoResetIsTakenByOneWait) {
    EventHandle manual(false);
    manual.set();
    EXPECT_EQ(manual.wait(0), 1);
    EXPECT_EQ(manual.wait(0), 1);
    manual.reset();
    EXPECT_EQ(manual.wait(0), 0);

    EventHandle automatic(true);
    automatic.set();
    EXPECT_EQ(automatic.wait(0), 1);
    EXPECT_EQ(automatic.wait(0), 0);
}

TEST(EventHandle, EndlessAndVeryLongWaitsEndWhenAnotherThreadSets) {
    // A deadline that overflowed would end the 5e6 s wait at once with a time-out.
    for (const double seconds : {-1.0, 5e6}) {
        SCOPED_TRACE(seconds);
        EventHandle event(true);
        // Starts as neither 1 nor 0, so an unassigned result cannot pass for an answer.
        int result = -2;
        withWatchdog("waiting for set", kHangLimit, [&] {
            // The set may come before or during the wait; an auto-reset event holds it until a
            // wait takes it, so both orders give 1.
            std::thread setter([&] { event.set(); });
            result = event.wait(seconds);
            setter.join();
        });
        EXPECT_EQ(result, 1);
    }
}

TEST(EventHandle, WaitAnyTakesTheLowestSignalledEventOnly) {
    EventHandle stop(true), changed(true), queue(true);
    EventHandle* events[] = {&stop, &changed, &queue};
    EXPECT_EQ(EventHandle::waitAny(events, 0), std::nullopt);
    EXPECT_EQ(EventHandle::waitAny(events, 0.001), std::nullopt);

    // Set in the reverse of their array order, so index 1 coming first shows that position
    // decides. Index 2 is still there for the next call, as each call resets only the event it
    // returns.
    queue.set();
    changed.set();
    EXPECT_EQ(EventHandle::waitAny(events, 0), 1u);
    EXPECT_EQ(EventHandle::waitAny(events, 0), 2u);
    EXPECT_EQ(EventHandle::waitAny(events, 0), std::nullopt);
}

TEST(EventHandle, WaitAnyWithoutTimeOutWakesOnALaterSet) {
    EventHandle first(false), second(false);
    EventHandle* events[] = {&first, &second};
    std::optional<std::size_t> woken;
    withWatchdog("waitAny", kHangLimit, [&] {
        std::thread setter([&] { second.set(); });
        woken = EventHandle::waitAny(events, -1);
        setter.join();
    });
    EXPECT_EQ(woken, 1u);
    EXPECT_EQ(second.wait(0), 1) << "a manual-reset event stays set";
}
