/*
 * Runs a thread that takes messages from a window and calls the handlers registered for each
 * message number. startMessagePump() creates the window and the thread, which runs the hooks and
 * then loops until WM_MESSAGE_PUMP_STOP arrives. One mutex guards the window, the thread and both
 * lists; handlers and hooks are called from copies outside it, so they may themselves register,
 * unregister or stop the pump. Both lists survive a stop and serve the next start.
 */
#include "base/messagepump.h"

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/librarythread.h"

namespace Marlix {
namespace {

struct MessagePump {
    ~MessagePump() { stop(); }

    void stop();

    std::mutex mutex;
    std::shared_ptr<MessageWindow> window;
    LibraryThread thread;
    // A multimap keeps equal keys in insertion order, which gives the handlers of one message
    // their calling order.
    std::multimap<uint32_t, MessageHandler> handlers;
    std::vector<WindowCreatedHook> hooks;
};

MessagePump& pump() {
    static MessagePump instance;
    return instance;
}

void messagePumpWindowProc(MessageWindow& window, const WindowMessage& message) {
    // A handler that an earlier one unregisters during this message is still called once, from the
    // copy.
    std::vector<MessageHandler> handlers;
    {
        std::lock_guard lock(pump().mutex);
        const auto [first, last] = pump().handlers.equal_range(message.message);
        for (auto it = first; it != last; ++it)
            handlers.push_back(it->second);
    }
    for (MessageHandler handler : handlers)
        handler(&window, message.message, message.wParam, message.lParam);
}

// The window is shared with the thread, so a stop from inside a handler cannot free it under the loop.
void messagePumpThread(std::shared_ptr<MessageWindow> window, std::promise<void>& hooksDone) {
    std::vector<WindowCreatedHook> hooks;
    {
        // startMessagePump() holds this mutex until window and thread are stored, so a hook
        // already finds the pump running.
        std::lock_guard lock(pump().mutex);
        hooks = pump().hooks;
    }
    for (WindowCreatedHook hook : hooks)
        hook(window.get());
    hooksDone.set_value();
    for (;;) {
        const WindowMessage message = window->getMessage();
        if (message.message == WM_MESSAGE_PUMP_STOP)
            break;
        window->dispatch(message);
    }
}

void MessagePump::stop() {
    // Both are moved out under the lock, so a second stop finds no window and returns. The join
    // has to come after unlocking: the pump thread takes the same mutex for each message it
    // handles and could otherwise never finish.
    std::shared_ptr<MessageWindow> stopping;
    LibraryThread running;
    {
        std::lock_guard lock(mutex);
        if (!window)
            return;
        stopping = std::move(window);
        running = std::move(thread);
    }
    stopping->post(WM_MESSAGE_PUMP_STOP, 0, 0);
    // Told to stop from inside itself, the pump thread is handed over.
    running.end();
}

}  // namespace

void startMessagePump() {
    MessagePump& state = pump();
    std::future<void> hooksDone;
    {
        std::lock_guard lock(state.mutex);
        if (state.window)
            return;
        auto window = std::make_shared<MessageWindow>(&messagePumpWindowProc);
        // Shared with the thread's body, as the wait below may return while set_value() is still
        // at work on the promise.
        auto done = std::make_shared<std::promise<void>>();
        hooksDone = done->get_future();
        state.thread = LibraryThread([window, done] { messagePumpThread(window, *done); });
        // Stored last: if the thread cannot be created, window stays null and a later start tries
        // again.
        state.window = std::move(window);
    }
    // What the hooks register (the device notices) is in place before the caller scans: a device
    // that left between a scan and a late registration would stay listed for good.
    hooksDone.wait();
}

void stopMessagePump() {
    pump().stop();
}

std::shared_ptr<MessageWindow> getMessagePumpWindow() {
    std::lock_guard lock(pump().mutex);
    return pump().window;
}

void registerMessageHandler(uint32_t message, MessageHandler handler) {
    if (handler == nullptr)
        return;
    std::lock_guard lock(pump().mutex);
    pump().handlers.emplace(message, handler);
}

void unregisterMessageHandler(uint32_t message, MessageHandler handler) {
    std::lock_guard lock(pump().mutex);
    auto& handlers = pump().handlers;
    const auto [first, last] = handlers.equal_range(message);
    // The same handler may be registered twice for a message and then needs two removals.
    const auto found = std::find_if(first, last, [&](const auto& entry) { return entry.second == handler; });
    if (found != last)
        handlers.erase(found);
}

void addWindowCreatedHook(WindowCreatedHook hook) {
    std::lock_guard lock(pump().mutex);
    auto& hooks = pump().hooks;
    // A hook added after the pump thread has copied the list first runs at the next start.
    if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

}  // namespace Marlix
