#include "core/eventlist.h"

#include <mutex>

#include "core/devicelistitem.h"
#include "core/handletable.h"

namespace Marlix {

namespace {

// One lock for the lists and their contents. Nothing is ever called out while it is held.
std::mutex& listsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::array<std::unique_ptr<EventList>, kEventListCount>& lists() {
    static std::array<std::unique_ptr<EventList>, kEventListCount> all;
    return all;
}

constexpr std::array<uint32_t, kEventListCount> kListMessages = {
    WM_DEVICE_ADDED,  WM_DEVICE_REMOVED,      WM_DEVICE_CAN_OPEN_CHANGED,  0,
    WM_DEV_REMOVED,   WM_SCP_DATA_READY,      WM_SCP_DATA_OVERFLOW,        WM_SCP_CONNECTION_TEST_COMPLETED,
    WM_SCP_TRIGGERED, WM_GEN_BURST_COMPLETED, WM_GEN_CONTROLLABLE_CHANGED,
};

bool isNullFunction(const EventCallback& callback) {
    return std::visit([](auto function) { return function == nullptr; }, callback.function);
}

}  // namespace

EventRegistrations EventList::findUnlocked(uint32_t key) const {
    EventRegistrations found;
    if (auto it = events_.find(key); it != events_.end())
        found.event = it->second;
    if (auto it = windows_.find(key); it != windows_.end())
        found.window = it->second;
    if (auto it = callbacks_.find(key); it != callbacks_.end())
        found.callback = it->second;
    return found;
}

EventRegistrations EventList::find(uint32_t key) const {
    std::lock_guard lock(listsMutex());
    return findUnlocked(key);
}

std::optional<EventCallback> EventList::findCallback(uint32_t key) const {
    return find(key).callback;
}

std::optional<CallerEvent> EventList::findEvent(uint32_t key) const {
    return find(key).event;
}

std::optional<EventWindow> EventList::findWindow(uint32_t key) const {
    return find(key).window;
}

void EventList::removeCallback(uint32_t key) {
    std::lock_guard lock(listsMutex());
    callbacks_.erase(key);
}

void EventList::removeEvent(uint32_t key) {
    std::lock_guard lock(listsMutex());
    events_.erase(key);
}

void EventList::removeWindow(uint32_t key) {
    std::lock_guard lock(listsMutex());
    windows_.erase(key);
}

void EventList::removeAllUnlocked(uint32_t key) {
    callbacks_.erase(key);
    events_.erase(key);
    windows_.erase(key);
}

void EventList::removeAll(uint32_t key) {
    std::lock_guard lock(listsMutex());
    removeAllUnlocked(key);
}

void EventList::setCallback(uint32_t key, std::optional<EventCallback> callback) {
    std::lock_guard lock(listsMutex());
    callbacks_.erase(key);
    if (callback && !isNullFunction(*callback))
        callbacks_.emplace(key, *callback);
}

void EventList::setEvent(uint32_t key, CallerEvent event) {
    std::lock_guard lock(listsMutex());
    events_.erase(key);
    if (event != 0)
        events_.emplace(key, event);
}

void EventList::setWindow(uint32_t key, CallerWindow window, uint32_t wParam, uint32_t lParam) {
    std::lock_guard lock(listsMutex());
    windows_.erase(key);
    if (window != 0)
        windows_.emplace(key, EventWindow{window, wParam, lParam});
}

void createEventLists() {
    std::lock_guard lock(listsMutex());
    for (auto& list : lists()) {
        if (!list)
            list = std::make_unique<EventList>();
    }
}

void deleteEventLists() {
    std::array<std::unique_ptr<EventList>, kEventListCount> doomed;
    {
        std::lock_guard lock(listsMutex());
        doomed.swap(lists());
    }
}

EventList* getEventList(uint32_t index) {
    if (index >= kEventListCount)
        return nullptr;
    std::lock_guard lock(listsMutex());
    return lists()[index].get();
}

EventRegistrations findRegistrations(uint32_t index, uint32_t key) {
    if (index >= kEventListCount)
        return {};
    std::lock_guard lock(listsMutex());
    const EventList* list = lists()[index].get();
    return list != nullptr ? list->findUnlocked(key) : EventRegistrations{};
}

void raiseListEvent(uint32_t index, uint32_t wParam, uint32_t lParam) {
    if (index > kEventListDeviceCanOpenChanged)
        return;
    const EventRegistrations found = findRegistrations(index, 0);
    if (found.event)
        setCallerEvent(*found.event);
    // At list level the message carries the notification's own parameters, not the stored ones.
    if (found.window)
        postCallerMessage(found.window->window, kListMessages[index], wParam, lParam);
    if (found.callback) {
        if (auto* function = std::get_if<ListEventFunction>(&found.callback->function))
            (*function)(found.callback->data, wParam, lParam);
    }
}

void raiseObjectEvent(uint32_t index, const AbstractRefCountObject* object) {
    if (index < kEventListFirstPerObject || index >= kEventListCount)
        return;
    // Found and copied under the table's lock: a handle closed and given out again in between would
    // hand this object's event to the next holder's registrations. The table's lock comes first;
    // nothing takes them in the other order.
    EventRegistrations found;
    HandleTable::instance().visitHandleOf(object, [&](uint32_t handle) {
        if (handle != 0)
            found = findRegistrations(index, handle);
    });
    if (found.event)
        setCallerEvent(*found.event);
    if (found.window)
        postCallerMessage(found.window->window, kListMessages[index], found.window->wParam,
                          found.window->lParam);
    if (found.callback) {
        if (auto* function = std::get_if<ObjectEventFunction>(&found.callback->function))
            (*function)(found.callback->data);
    }
}

void routeObjectEvent(uint32_t eventId, const AbstractRefCountObject* object) {
    if (eventId >= 1 && eventId <= 7)
        raiseObjectEvent(eventId + 3, object);
}

void removeObjectRegistrations(uint32_t handle) {
    std::lock_guard lock(listsMutex());
    for (uint32_t index = kEventListFirstPerObject; index < kEventListCount; ++index) {
        EventList* list = lists()[index].get();
        if (list != nullptr)
            list->removeAllUnlocked(handle);
    }
}

void deviceAddedCallback(const ObjectRef<AbstractDeviceListItem>* item) {
    if (item != nullptr && *item)
        raiseListEvent(kEventListDeviceAdded, (*item)->types(), (*item)->serialNumber());
}

void deviceRemovedCallback(uint32_t serialNumber, uint32_t deviceTypes, uint32_t /*productId*/) {
    raiseListEvent(kEventListDeviceRemoved, deviceTypes, serialNumber);
}

void deviceCanOpenChangedCallback(uint32_t serialNumber, uint32_t deviceType) {
    if (deviceType > 2)
        return;
    raiseListEvent(kEventListDeviceCanOpenChanged, 1u << deviceType, serialNumber);
}

}  // namespace Marlix
