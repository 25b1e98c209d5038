#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <thread>

#include "base/librarythread.h"
#include "base/refcountobject.h"

namespace Marlix {

// Calls a function once, on a thread of its own, after a delay, unless it is cancelled first.
// Releasing the last reference cancels it. When the data is a counted object the callback keeps only
// a weak link to it: it holds the object for the call and skips the call once the object has died.
class DelayedCallback : public AbstractRefCountObject {
  public:
    using Function = void (*)(void* data);

    DelayedCallback(Function fn, void* data, double delaySeconds);

    template <std::derived_from<AbstractRefCountObject> T>
    DelayedCallback(Function fn, T* counted, double delaySeconds)
        : DelayedCallback(fn, static_cast<void*>(counted), WeakLink(counted), delaySeconds) {}

    // After it returns from another thread the function is not running and never will. From inside
    // the function itself it only marks the callback cancelled.
    void cancel();

  protected:
    // For data that lives in a subclass and belongs to the counted object keepAlive links to.
    DelayedCallback(Function fn, void* data, WeakLink keepAlive, double delaySeconds);
    ~DelayedCallback() override;

  private:
    // Owned jointly with the thread, which may outlive this object when the function releases it.
    struct State;

    static void run(std::shared_ptr<State> state);

    const std::shared_ptr<State> state_;
    std::mutex threadMutex_;
    LibraryThread thread_;
    std::thread::id threadId_;
};

}  // namespace Marlix
