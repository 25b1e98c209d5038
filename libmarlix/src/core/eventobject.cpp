#include "core/eventobject.h"

#include "base/callercall.h"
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
    {
        std::unique_lock lock(mutex_);
        raised_.emplace_back(eventId, value);
        if (deliverer_ == std::thread::id()) {
            deliverer_ = std::this_thread::get_id();
            deliverRaised(lock);
            deliverer_ = std::thread::id();
        }
    }
    routeObjectEvent(eventId, this);
}

void EventObject::deliverRaised(std::unique_lock<std::mutex>& lock) {
    while (!raised_.empty()) {
        const auto [eventId, value] = raised_.front();
        raised_.pop_front();
        if (callback_ != nullptr) {
            const ObjectEventCallback callback = callback_;
            void* const data = callbackData_;
            ++callsBegun_;
            lock.unlock();
            {
                const CallerCallScope scope;
                callback(data, eventId, value);
            }
            lock.lock();
            ++callsEnded_;
            callEnded_.notify_all();
        }
        if (event_ != 0) {
            queue_.emplace_back(eventId, value);
            setCallerEvent(event_);
        }
        if (window_ != 0)
            postCallerMessage(window_, WM_OBJ_EVENT, eventId, value);
    }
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
    std::unique_lock lock(mutex_);
    callback_ = callback;
    callbackData_ = data;
    // The delivering thread is inside the callback when it gets here: the call in flight is its own.
    if (deliverer_ == std::this_thread::get_id())
        return;
    // No deadline: returning while the old callback still runs would let it use data the caller is
    // about to free. Only the call in flight now counts; later calls already see the new callback.
    const uint64_t inFlight = callsBegun_;
    callEnded_.wait(lock, [&] { return callsEnded_ >= inFlight; });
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

void EventObject::switchOff() {
    setEventCallback(nullptr, nullptr);
    setEventHandle(0);
    setEventWindowHandle(0);
}

void EventObject::removedCallback(void*, AbstractRefCountObject* sender) noexcept {
    static_cast<EventObject*>(sender)->raiseEvent(EVENT_DEV_REMOVED, 0);
}

}  // namespace Marlix
