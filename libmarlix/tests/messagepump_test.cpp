/*
 * Runs the message pump through its free functions: handlers registered per message number, hooks
 * run when its window is created, and starts and stops from outside, from a handler and against a
 * posting thread. Handlers and hooks run on the pump thread and report through one global pointer
 * to the fixture's state. A test registers, starts the pump, posts, and then drains by posting a
 * final message whose handler signals an event. Handlers outlive a stop, so tests unregister their
 * own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/messagepump.h"
#include "platform/eventhandle.h"
#include "platform/threadpriority.h"
#include "watchdog.h"

using namespace Marlix;

namespace {

constexpr uint32_t kFirst = 5000;
constexpr uint32_t kUnhandled = 5001;
constexpr uint32_t kDone = 5002;
constexpr uint32_t kPath = 5003;

// What the handlers saw, filled on the pump thread and read by the test once kDone has arrived.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> calls;
    EventHandle done{false};
    // The hook fields are atomic because the pump thread writes them and the test thread reads
    // them without taking the mutex.
    std::atomic<int> hookRuns{0};
    std::atomic<MessageWindow*> hookWindow{nullptr};
    std::atomic<uint32_t> hookThread{0};

    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};
// Handlers and hooks are plain functions without a context argument, so they find the running
// test's state here. It is null between tests.
Seen* seen = nullptr;

// Gives one comparable line per call: handler A receiving message 5000 with 7 and -3 yields "A
// 5000 7 -3".
std::string describe(const char* who, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return std::string(who) + " " + std::to_string(message) + " " + std::to_string(wParam) + " " +
           std::to_string(lParam);
}

void handlerA(MessageWindow*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    seen->record(describe("A", message, wParam, lParam));
}
void handlerB(MessageWindow*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    seen->record(describe("B", message, wParam, lParam));
}
void pathHandler(MessageWindow*, uint32_t, uintptr_t, intptr_t lParam) {
    // lParam carries the address of a string, which is copied here because the payload need not
    // outlive the handling of its message.
    seen->record(*reinterpret_cast<const std::string*>(lParam));
}
void doneHandler(MessageWindow*, uint32_t, uintptr_t, intptr_t) {
    seen->done.set();
}
void stopFromInside(MessageWindow*, uint32_t, uintptr_t, intptr_t) {
    // The stop comes before the signal, so whoever waits on done knows that the stop has already
    // returned on the pump thread.
    stopMessagePump();
    seen->done.set();
}
void recordingHook(MessageWindow* window) {
    // The hook stays installed after its test, so it can run when no state is set.
    if (seen == nullptr)
        return;
    seen->hookRuns.fetch_add(1);
    seen->hookWindow = window;
    seen->hookThread = currentThreadId();
}

// Slow only when a test asks, since hooks stay installed for the whole binary.
std::atomic<bool> slowHookWanted{false};
// Set only after the sleep, so a start that returned without waiting for the hook would find it
// still false.
std::atomic<bool> slowHookDone{false};
void slowHook(MessageWindow*) {
    if (!slowHookWanted)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    slowHookDone = true;
}

class MessagePump : public testing::Test {
  protected:
    void SetUp() override {
        seen = &state;
        registerMessageHandler(kDone, &doneHandler);
    }
    void TearDown() override {
        // The pump has to stop before seen is cleared, since the handlers dereference it
        // unchecked. Tests that stopped the pump themselves reach this as a repeated stop.
        stopMessagePump();
        unregisterMessageHandler(kDone, &doneHandler);
        seen = nullptr;
    }

    // Posts kDone last and waits until the pump has handled everything before it.
    void drain() {
        getMessagePumpWindow()->post(kDone, 0, 0);
        // A failed assertion here leaves only drain(), and the calling test carries on with its
        // own checks.
        ASSERT_EQ(state.done.wait(kHangLimit.count()), 1);
    }

    Seen state;
};

}  // namespace

TEST_F(MessagePump, HandlersRunInRegistrationOrderAndMessagesWithoutOneAreDropped) {
    registerMessageHandler(kFirst, &handlerA);
    registerMessageHandler(kFirst, &handlerB);
    startMessagePump();
    const std::shared_ptr<MessageWindow> window = getMessagePumpWindow();
    ASSERT_NE(window, nullptr);
    // Posted first, so the message without a handler must be passed over without holding up the
    // one behind it.
    window->post(kUnhandled, 1, 2);
    window->post(kFirst, 7, -3);
    drain();
    EXPECT_EQ(state.calls, (std::vector<std::string>{"A 5000 7 -3", "B 5000 7 -3"}));
    unregisterMessageHandler(kFirst, &handlerA);
    unregisterMessageHandler(kFirst, &handlerB);
}

// Registering the same handler twice counts twice. Removing it once leaves one call, and removing
// a handler that was never registered for this message changes nothing.
TEST_F(MessagePump, UnregisteringRemovesOneRegistration) {
    registerMessageHandler(kFirst, &handlerA);
    registerMessageHandler(kFirst, &handlerA);
    unregisterMessageHandler(kFirst, &handlerA);
    unregisterMessageHandler(kFirst, &handlerB);
    startMessagePump();
    getMessagePumpWindow()->post(kFirst, 0, 0);
    drain();
    EXPECT_EQ(state.calls, std::vector<std::string>{"A 5000 0 0"});
    // Takes away the second registration, which would otherwise stay for the tests that follow.
    unregisterMessageHandler(kFirst, &handlerA);
}

TEST_F(MessagePump, APayloadLivesUntilItsMessageIsHandled) {
    registerMessageHandler(kPath, &pathHandler);
    startMessagePump();
    {
        // The block ends before the drain, so the test's own reference is gone and the posted
        // message has to keep the string alive for the handler.
        auto path = std::make_shared<const std::string>("/dev/bus/usb/001/004");
        getMessagePumpWindow()->post(kPath, 0, path);
    }
    drain();
    EXPECT_EQ(state.calls, std::vector<std::string>{"/dev/bus/usb/001/004"});
    unregisterMessageHandler(kPath, &pathHandler);
}

TEST_F(MessagePump, WindowCreatedHooksRunOnThePumpThreadOncePerStart) {
    addWindowCreatedHook(&recordingHook);
    // Adding the same hook again must not make it run twice, hence the expected count of 1.
    addWindowCreatedHook(&recordingHook);
    EXPECT_EQ(getMessagePumpWindow(), nullptr);
    startMessagePump();
    drain();
    EXPECT_EQ(state.hookRuns, 1);
    EXPECT_EQ(state.hookWindow.load(), getMessagePumpWindow().get());
    EXPECT_NE(state.hookThread.load(), currentThreadId());
    stopMessagePump();
    EXPECT_EQ(getMessagePumpWindow(), nullptr);
}

// Device notices are registered by a hook; a scan right after the start must not miss a removal.
TEST_F(MessagePump, StartReturnsOnceTheHooksHaveRun) {
    addWindowCreatedHook(&slowHook);
    // Set before the start, because the hook reads it on the pump thread as soon as the window
    // exists.
    slowHookWanted = true;
    slowHookDone = false;
    startMessagePump();
    // Checked with no drain in between, so only the start itself can have waited for the hook.
    EXPECT_TRUE(slowHookDone);
    slowHookWanted = false;
    stopMessagePump();
}

TEST_F(MessagePump, StartsAndStopsAHundredTimesWithoutHanging) {
    addWindowCreatedHook(&recordingHook);
    withWatchdog("pump start and stop", kHangLimit, [&] {
        for (int i = 0; i < 100; ++i) {
            // The second start and the second stop of a round must do nothing: 100 rounds with one
            // window each give 100 hook runs, not 200.
            startMessagePump();
            startMessagePump();
            getMessagePumpWindow()->post(kUnhandled, 0, 0);
            stopMessagePump();
            stopMessagePump();
        }
    });
    EXPECT_EQ(state.hookRuns, 100);
    EXPECT_EQ(getMessagePumpWindow(), nullptr);
}

TEST_F(MessagePump, AHandlerMayStopThePumpItRunsOn) {
    registerMessageHandler(kFirst, &stopFromInside);
    withWatchdog("stop from inside", kHangLimit, [&] {
        startMessagePump();
        getMessagePumpWindow()->post(kFirst, 0, 0);
        // Waits without a limit, leaving a hang to the watchdog. Once it returns the handler's
        // stop has finished, so the window is already gone.
        ASSERT_EQ(state.done.wait(-1), 1);
        EXPECT_EQ(getMessagePumpWindow(), nullptr);
        // The next start collects the thread that stopped itself.
        startMessagePump();
        EXPECT_NE(getMessagePumpWindow(), nullptr);
        stopMessagePump();
    });
    unregisterMessageHandler(kFirst, &stopFromInside);
}

// A hot-plug notice posted from another thread while the pump stops.
TEST_F(MessagePump, PostingFromAnotherThreadRacesStopsSafely) {
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    withWatchdog("posting against stops", kHangLimit, [&] {
        std::thread poster([&] {
            while (!stop.load()) {
                // The shared pointer keeps the window object alive through the post even if the
                // pump stops right after the lookup; between runs the lookup gives null and the
                // loop tries again.
                if (auto window = getMessagePumpWindow()) {
                    window->post(kUnhandled, 0, std::make_shared<const std::string>("/dev/bus/usb/001/004"));
                    posted.fetch_add(1);
                }
            }
        });
        for (int i = 0; i < 200; ++i) {
            startMessagePump();
            std::this_thread::yield();
            stopMessagePump();
        }
        // The poster leaves its loop only on this flag, so it must be set before the join.
        stop = true;
        poster.join();
    });
    // Without at least one post the stops would have raced against nothing.
    EXPECT_GT(posted.load(), 0);
}
