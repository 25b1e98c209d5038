#include "core/eventobject.h"

#include "core/eventlist.h"

namespace Marlix {

EventObject::EventObject() {
    // First in the removed list: the removed event must still find the handle, which the handle
    // table's entry (registered later) takes away.
    removedCallbacks().add(&EventObject::removedCallback, nullptr);
}

EventObject::~EventObject() {
    removedCallbacks().remove(&EventObject::removedCallback, nullptr);
}

void EventObject::raiseEvent(uint32_t eventId, uint32_t value) {
    ObjectEventCallback callback;
    void* callbackData;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
        callbackData = callbackData_;
        if (event_ != 0) {
            queue_.emplace_back(eventId, value);
            setCallerEvent(event_);
        }
        if (window_ != 0)
            postCallerMessage(window_, WM_OBJ_EVENT, eventId, value);
    }
    if (callback != nullptr)
        callback(callbackData, eventId, value);
    routeObjectEvent(eventId, this);
}

bool EventObject::popEvent(uint32_t& eventId, uint32_t& value) {
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return false;
    eventId = queue_.front().first;
    value = queue_.front().second;
    queue_.pop_front();
    return true;
}

void EventObject::setEventCallback(ObjectEventCallback callback, void* data) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    callbackData_ = data;
}

void EventObject::setEventHandle(CallerEvent event) {
    std::lock_guard lock(mutex_);
    event_ = event;
    if (event == 0)
        queue_.clear();
}

void EventObject::setEventWindowHandle(CallerWindow window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

void EventObject::removedCallback(void*, AbstractRefCountObject* sender) noexcept {
    static_cast<EventObject*>(sender)->raiseEvent(EVENT_DEV_REMOVED, 0);
}

}  // namespace Marlix
