// The emulated instruments' lock that their pacer's steps take only after the callers waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "emulator/callersfirstmutex.h"
#include "watchdog.h"

using namespace Marlix::Emulator;

// A worker that comes back for its next step as soon as it let go of the lock still lets a caller
// that waited through its step in first.
TEST(CallersFirstMutex, AWorkerBackForItsNextStepLetsTheWaitingCallerInFirst) {
    withWatchdog("a caller's turn", std::chrono::seconds(60), [] {
        CallersFirstMutex mutex;
        mutex.lockAfterCallers();  // a step of the worker's
        std::atomic<bool> callerHadItsTurn{false};
        std::thread caller([&] {
            std::lock_guard lock(mutex);
            callerHadItsTurn = true;
        });
        while (mutex.callersWaiting() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mutex.unlock();
        mutex.lockAfterCallers();  // the next step
        EXPECT_TRUE(callerHadItsTurn.load());
        mutex.unlock();
        caller.join();
    });
}
