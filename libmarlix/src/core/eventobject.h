#pragma once
// The event channel of every device object: the caller's callback, a queue drained through an
// event, and a window that receives WM_OBJ_EVENT. Events with a per-object notification kind are
// passed on to the event lists under the object's handle.
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "core/refcountobject.h"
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

using ObjectEventCallback = void (*)(void* data, uint32_t eventId, uint32_t value);

class EventObject : public AbstractRefCountObject {
  public:
    EventObject();

    // The caller's callback runs after the object's lock is released, so it may call back into the
    // object and into the device list without inverting the lock order. A callback switched off
    // while an event is being raised may still receive that one event.
    void raiseEvent(uint32_t eventId, uint32_t value);
    // False, with the outputs untouched, when nothing is queued.
    bool popEvent(uint32_t& eventId, uint32_t& value);
    void setEventCallback(ObjectEventCallback callback, void* data);
    // The queue fills only while an event is set; 0 switches it off and empties it.
    void setEventHandle(CallerEvent event);
    void setEventWindowHandle(CallerWindow window);

    static void removedCallback(void* data, AbstractRefCountObject* sender) noexcept;

  protected:
    ~EventObject() override;

  private:
    std::mutex mutex_;
    ObjectEventCallback callback_ = nullptr;
    void* callbackData_ = nullptr;
    std::deque<std::pair<uint32_t, uint32_t>> queue_;
    CallerEvent event_ = 0;
    CallerWindow window_ = 0;
};

}  // namespace Marlix
