/*
 * Checks the start and join rules of a thread object, and the setting of a thread's priority. One
 * helper thread blocks in its body until an event lets it go, which gives the tests a known moment
 * when it is running and not finished; another calls join and start on itself. Each body runs
 * under a watchdog, so a join that never returns becomes a failure instead of a hung run.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "base/abstractthread.h"
#include "platform/eventhandle.h"
#include "platform/threadpriority.h"
#include "watchdog.h"

using namespace Marlix;

namespace {

// Runs until released; joins in its own destructor, as every derived thread must.
class GatedThread : public AbstractThread {
  public:
    // The release comes first: a test that leaves early would otherwise join a thread still
    // waiting in run().
    ~GatedThread() override {
        release.set();
        join();
    }

    EventHandle started{false};
    EventHandle release{false};
    std::atomic<int> runs{0};
    std::atomic<uint32_t> idSeenInside{0};
    // Needs no atomic: it is written before run() ends and read only after a join.
    bool finished = false;

  private:
    uint32_t run() override {
        runs.fetch_add(1);
        idSeenInside = currentThreadId();
        started.set();
        release.wait(-1);
        finished = true;
        return 0;
    }
};

class SelfJoiningThread : public AbstractThread {
  public:
    EventHandle joinedItself{false};

  private:
    uint32_t run() override {
        // Both calls come from the thread itself, so a join that waited would never reach the
        // event below.
        join();
        start();
        joinedItself.set();
        return 0;
    }
};

}  // namespace

TEST(AbstractThread, StartingTwiceCreatesOneThread) {
    GatedThread thread;
    withWatchdog("start twice", kHangLimit, [&] {
        thread.start();
        thread.start();
        ASSERT_EQ(thread.started.wait(-1), 1);
        thread.release.set();
        thread.join();
    });
    EXPECT_EQ(thread.runs, 1);
    EXPECT_TRUE(thread.finished);
    EXPECT_EQ(thread.threadId(), thread.idSeenInside.load());
    EXPECT_NE(thread.threadId(), currentThreadId());
}

TEST(AbstractThread, EveryJoinerWaitsForTheThreadToEnd) {
    GatedThread thread;
    std::atomic<int> joinedBeforeFinish{0};
    withWatchdog("two joiners", kHangLimit, [&] {
        thread.start();
        ASSERT_EQ(thread.started.wait(-1), 1);
        std::thread first([&] {
            thread.join();
            if (!thread.finished)
                joinedBeforeFinish.fetch_add(1);
        });
        std::thread second([&] {
            thread.join();
            if (!thread.finished)
                joinedBeforeFinish.fetch_add(1);
        });
        // Either joiner may already be waiting or not yet have called join; in both cases it must
        // find the thread finished.
        thread.release.set();
        first.join();
        second.join();
    });
    EXPECT_EQ(joinedBeforeFinish, 0);
}

TEST(AbstractThread, AThreadJoiningOrStartingItselfNeitherWaitsNorForks) {
    // Lives to the end of the process: after letting go of itself nobody can wait for the thread.
    static SelfJoiningThread thread;
    withWatchdog("self join", kHangLimit, [&] {
        thread.start();
        EXPECT_EQ(thread.joinedItself.wait(-1), 1);
    });
}

TEST(ThreadPriority, LoweringTheCallingThreadToIdleIsHonouredAndIdZeroIsRefused) {
    EXPECT_FALSE(setThreadPriority(0, ThreadPriority::Normal));
    bool lowered = false;
    int nice = 0;
    // A thread of its own: lowering a priority cannot always be undone without privileges.
    std::thread([&] {
        lowered = setThreadPriority(currentThreadId(), ThreadPriority::Idle);
        // Linux keeps a nice value per thread, so a thread id works here as the process argument.
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()));
    }).join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(nice, niceValueOf(ThreadPriority::Idle));
}
