#pragma once
// The event channel of every device object: the caller's callback, a queue drained through an
// event, and a window that receives WM_OBJ_EVENT. Events with a per-object notification kind are
// passed on to the event lists under the object's handle.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "base/refcountobject.h"
#include "libmarlix.h"
#include "platform/callernotify.h"

namespace Marlix {

using ::EVENT_DEV_REMOVED;
using ::EVENT_SCP_DATA_READY;
using ::EVENT_SCP_DATA_OVERFLOW;
using ::EVENT_SCP_CONNECTION_TEST_COMPLETED;
using ::EVENT_SCP_TRIGGERED;
using ::EVENT_GEN_BURST_COMPLETED;
using ::EVENT_GEN_CONTROLLABLE_CHANGED;
using ::EVENT_SCP_SAFE_GROUND_ERROR;
using ::EVENT_SCP_GET_DATA_ASYNC_COMPLETED;

using ObjectEventCallback = void (*)(void* data, uint32_t eventId, uint32_t value);

class EventObject : public AbstractRefCountObject {
  public:
    EventObject();

    // Each event reaches the callback, then the queue, then the window, and events raised on several
    // threads reach all three in one order: one thread delivers at a time, and an event raised while
    // another thread delivers is handed to that thread, so no raiser waits for a callback it does not
    // run. The callback runs without the object's lock, so it may call back into the object and
    // into the device list without inverting the lock order.
    void raiseEvent(uint32_t eventId, uint32_t value);
    // False, with the outputs untouched, when nothing is queued.
    bool popEvent(uint32_t& eventId, uint32_t& value);
    // Returns only once a call of the previous callback running on another thread has finished, so
    // the caller may free its data at once; from inside the callback it returns without waiting.
    // The previous callback is never called again.
    void setEventCallback(ObjectEventCallback callback, void* data);
    // The queue fills only while an event is set; 0 switches it off and empties it.
    void setEventHandle(CallerEvent event);
    void setEventWindowHandle(CallerWindow window);
    // Callback, event and window off, the queue empty; returns as setEventCallback does.
    void switchOff();

    static void removedCallback(void* data, AbstractRefCountObject* sender) noexcept;

  protected:
    ~EventObject() override;

  private:
    using Event = std::pair<uint32_t, uint32_t>;

    void deliverRaised(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable callEnded_;
    ObjectEventCallback callback_ = nullptr;
    void* callbackData_ = nullptr;
    std::deque<Event> queue_;
    CallerEvent event_ = 0;
    CallerWindow window_ = 0;
    // Raised and not yet delivered; the thread delivering them, none when nobody is.
    std::deque<Event> raised_;
    std::thread::id deliverer_;
    uint64_t callsBegun_ = 0;
    uint64_t callsEnded_ = 0;
};

}  // namespace Marlix
