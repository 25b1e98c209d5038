#pragma once
// The program's message bus: windows register once, and anyone (the device thread included)
// broadcasts a topic with two 32-bit arguments to all of them, in the order of registration.
// Broadcasting only posts, so it returns at once and never runs a handler in the caller.
#include <cstdint>

class MessageReceiver {
  public:
    virtual ~MessageReceiver() = default;

    // Queues the message for the receiver's own thread and returns. It must not run the handler,
    // and must not call back into the bus: the bus may hold its lock while posting.
    virtual void post(uint32_t topic, uint32_t wparam, uint32_t lparam) = 0;
};

// add = true appends the receiver (once per call); add = false removes its first occurrence.
// Once a removing call has returned, no broadcast reaches that occurrence any more, so a receiver
// is unregistered before it is destroyed.
void RegisterWindow(MessageReceiver* receiver, bool add);

// Posts to every registered receiver, first to last. With nobody registered it does nothing.
void BroadcastMessage(uint32_t topic, uint32_t wparam, uint32_t lparam);

// Posts to one receiver, registered or not; a null receiver gets nothing.
void PostToWindow(MessageReceiver* receiver, uint32_t topic, uint32_t wparam, uint32_t lparam);
