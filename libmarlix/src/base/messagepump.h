#pragma once

#include <cstdint>
#include <memory>

#include "platform/messagewindow.h"

namespace Marlix {

inline constexpr uint32_t WM_MESSAGE_PUMP_STOP = 1992;

using MessageHandler = void (*)(MessageWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
using WindowCreatedHook = void (*)(MessageWindow* window);

// Starts the pump thread with its window; the window exists and the window-created hooks have run
// when this returns, so a stop that follows at once still reaches the pump. Does nothing while the
// pump runs.
void startMessagePump();
// Stops the pump thread and destroys its window; messages still queued are dropped.
void stopMessagePump();
// Null while the pump is not running. The reference keeps the window alive when the pump stops
// meanwhile: a message posted to it then is dropped, never handled.
std::shared_ptr<MessageWindow> getMessagePumpWindow();

// Handlers run on the pump thread, several per message in registration order. A message without a
// handler is dropped.
void registerMessageHandler(uint32_t message, MessageHandler handler);
// Removes the first registration of this handler for this message.
void unregisterMessageHandler(uint32_t message, MessageHandler handler);
// Runs on the pump thread at every start, with the new window, before any message is handled.
// A hook already installed is not added again.
void addWindowCreatedHook(WindowCreatedHook hook);

}  // namespace Marlix
