/*
 * Stores callers' events, windows and callbacks per notification kind and key, and delivers
 * notifications to them. A raise function copies shared pointers to the matching registrations
 * under the lists' lock, then deliver passes each one's gate and calls out with that lock
 * released. Removal goes the other way: the registration is retired and erased under the lock, and
 * its gate is waited on after the lock is released. The device-list callbacks at the end translate
 * their arguments into list-level notifications.
 */
#include "core/eventlist.h"

#include <mutex>

#include "base/callercall.h"
#include "base/neverdestroyed.h"
#include "core/devicelistitem.h"
#include "core/eventobject.h"
#include "core/handletable.h"

namespace Marlix {

namespace {

// One lock for the lists and their contents, and for the gates of their registrations. Nothing is
// ever called out while it is held. Never destroyed: a callback that called LibExit leaves its gate
// on its own thread, which an unload waits for only after the statics are gone; a tear-down woken by
// another gate's leave may let the program unload before that leave has woken the others.
const CallGates& listGates() {
    static NeverDestroyed<CallGates> gates;
    return gates.get();
}

// This is the gates' own mutex, so retiring a gate and erasing its registration happen under one
// lock.
std::mutex& listsMutex() {
    return listGates().mutex();
}

// The entries are null until createEventLists and again after deleteEventLists. Access them only
// with listsMutex held.
std::array<std::unique_ptr<EventList>, kEventListCount>& lists() {
    static std::array<std::unique_ptr<EventList>, kEventListCount> all;
    return all;
}

// Indexed by list. Entry 3 has no message: raiseListEvent stops at index 2 and raiseObjectEvent
// starts at 4, so its 0 is not posted.
constexpr std::array<uint32_t, kEventListCount> kListMessages = {
    WM_DEVICE_ADDED,  WM_DEVICE_REMOVED,      WM_DEVICE_CAN_OPEN_CHANGED,  0,
    WM_DEV_REMOVED,   WM_SCP_DATA_READY,      WM_SCP_DATA_OVERFLOW,        WM_SCP_CONNECTION_TEST_COMPLETED,
    WM_SCP_TRIGGERED, WM_GEN_BURST_COMPLETED, WM_GEN_CONTROLLABLE_CHANGED,
};

bool isNullFunction(const EventCallback& callback) {
    return std::visit([](auto function) { return function == nullptr; }, callback.function);
}

std::optional<EventCallback> storedCallback(std::optional<EventCallback> callback) {
    return callback && !isNullFunction(*callback) ? callback : std::nullopt;
}

std::optional<CallerEvent> storedEvent(CallerEvent event) {
    return event != 0 ? std::optional<CallerEvent>(event) : std::nullopt;
}

std::optional<EventWindow> storedWindow(CallerWindow window, uint32_t wParam, uint32_t lParam) {
    return window != 0 ? std::optional<EventWindow>(EventWindow{window, wParam, lParam}) : std::nullopt;
}

// Gives a null pointer for an unknown key. The returned copy keeps the registration alive even if
// it is erased from the map afterwards; the map itself may only be read under the lists' lock.
template <class Map>
auto registrationOf(const Map& registrations, uint32_t key) -> typename Map::mapped_type {
    const auto it = registrations.find(key);
    return it != registrations.end() ? it->second : nullptr;
}

}  // namespace

void RetiredRegistrations::waitForDeliveries() const {
    for (const auto& gate : gates_)
        listGates().waitForOtherCallers(*gate);
}

// Needs the lists' lock. An unknown key leaves both the map and retired as they were.
template <class T>
void EventList::takeOut(Registrations<T>& registrations, uint32_t key, RetiredRegistrations& retired) {
    const auto it = registrations.find(key);
    if (it == registrations.end())
        return;
    // Retiring comes before the erase because a delivery may already hold a copy of this
    // registration; erasing the map entry alone would not stop it.
    CallGates::retire(it->second->gate);
    // Points at the gate but shares ownership of the whole registration, so the gate outlives the
    // erased map entry until the wait is over.
    retired.add(std::shared_ptr<const CallGate>(it->second, &it->second->gate));
    registrations.erase(it);
}

// Takes out the old registration and adds the new one under one lock, so a delivery finds one or
// the other and no gap. The new one starts with a fresh gate. takeOut must run first, since
// emplace does not overwrite an existing key.
template <class T>
RetiredRegistrations EventList::replace(Registrations<T>& registrations, uint32_t key, std::optional<T> value) {
    RetiredRegistrations retired;
    std::lock_guard lock(listsMutex());
    takeOut(registrations, key, retired);
    if (value)
        registrations.emplace(key, std::make_shared<Registration<T>>(Registration<T>{*value, {}}));
    return retired;
}

// The caller must hold the lists' lock; the three values then belong to the same moment.
EventRegistrations EventList::findUnlocked(uint32_t key) const {
    EventRegistrations found;
    if (const auto event = registrationOf(events_, key))
        found.event = event->value;
    if (const auto window = registrationOf(windows_, key))
        found.window = window->value;
    if (const auto callback = registrationOf(callbacks_, key))
        found.callback = callback->value;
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
    // Goes through the setter, so removal also waits for deliveries on other threads.
    setCallback(key, std::nullopt);
}

void EventList::removeEvent(uint32_t key) {
    setEvent(key, 0);
}

void EventList::removeWindow(uint32_t key) {
    setWindow(key, 0, 0, 0);
}

void EventList::removeAllUnlocked(uint32_t key, RetiredRegistrations& retired) {
    takeOut(callbacks_, key, retired);
    takeOut(events_, key, retired);
    takeOut(windows_, key, retired);
}

void EventList::removeAll(uint32_t key) {
    RetiredRegistrations retired;
    {
        std::lock_guard lock(listsMutex());
        removeAllUnlocked(key, retired);
    }
    retired.waitForDeliveries();
}

RetiredRegistrations EventList::replaceCallback(uint32_t key, std::optional<EventCallback> callback) {
    return replace(callbacks_, key, storedCallback(callback));
}

RetiredRegistrations EventList::replaceEvent(uint32_t key, CallerEvent event) {
    return replace(events_, key, storedEvent(event));
}

RetiredRegistrations EventList::replaceWindow(uint32_t key, CallerWindow window, uint32_t wParam, uint32_t lParam) {
    return replace(windows_, key, storedWindow(window, wParam, lParam));
}

void EventList::setCallback(uint32_t key, std::optional<EventCallback> callback) {
    replaceCallback(key, callback).waitForDeliveries();
}

void EventList::setEvent(uint32_t key, CallerEvent event) {
    replaceEvent(key, event).waitForDeliveries();
}

void EventList::setWindow(uint32_t key, CallerWindow window, uint32_t wParam, uint32_t lParam) {
    replaceWindow(key, window, wParam, lParam).waitForDeliveries();
}

void createEventLists() {
    std::lock_guard lock(listsMutex());
    for (auto& list : lists()) {
        // Lists that already exist are kept together with their registrations, so a repeated call
        // changes nothing.
        if (!list)
            list = std::make_unique<EventList>();
    }
}

void deleteEventLists() {
    // Declared outside the locked block, so the lists are destroyed after the lock is released.
    // Deliveries in progress keep their registrations through their own shared pointers.
    std::array<std::unique_ptr<EventList>, kEventListCount> doomed;
    {
        std::lock_guard lock(listsMutex());
        doomed.swap(lists());
    }
}

// The pointer is used without the lock, so it is good only until deleteEventLists runs.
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

// The index is not checked here; both raise functions check it first. Returns the registrations
// themselves and not copied values, because deliver needs their gates.
EventList::Delivery EventList::findDelivery(uint32_t index, uint32_t key) {
    std::lock_guard lock(listsMutex());
    const EventList* list = lists()[index].get();
    if (list == nullptr)
        return {};
    return Delivery{registrationOf(list->events_, key), registrationOf(list->windows_, key),
                    registrationOf(list->callbacks_, key)};
}

// At list level the message and the callback carry the notification's own parameters; per object the
// message carries the ones stored at registration and the callback only its data.
void EventList::deliver(const Delivery& delivery, uint32_t message,
                        std::optional<std::pair<uint32_t, uint32_t>> listParams) {
    const CallGates& gates = listGates();
    if (const auto& event = delivery.event)
        gates.pass(event->gate, [&] { setCallerEvent(event->value); });
    if (const auto& window = delivery.window) {
        // A list-level pair such as (1, serial number) is posted as given; without one, the
        // window's stored wParam and lParam are used.
        const std::pair params = listParams.value_or(std::pair(window->value.wParam, window->value.lParam));
        gates.pass(window->gate, [&] { postCallerMessage(window->value.window, message, params.first, params.second); });
    }
    if (const auto& callback = delivery.callback) {
        const EventCallback& registered = callback->value;
        if (listParams) {
            // A callback whose function kind does not fit the level is skipped, since calling it
            // would pass the wrong arguments.
            if (auto* function = std::get_if<ListEventFunction>(&registered.function)) {
                gates.pass(callback->gate, [&] {
                    const CallerCallScope scope;
                    (*function)(registered.data, listParams->first, listParams->second);
                });
            }
        } else if (auto* function = std::get_if<ObjectEventFunction>(&registered.function)) {
            gates.pass(callback->gate, [&] {
                const CallerCallScope scope;
                (*function)(registered.data);
            });
        }
    }
}

// List-level registrations are stored under key 0. Indices above 2 are ignored.
void raiseListEvent(uint32_t index, uint32_t wParam, uint32_t lParam) {
    if (index > kEventListDeviceCanOpenChanged)
        return;
    EventList::deliver(EventList::findDelivery(index, 0), kListMessages[index], std::pair(wParam, lParam));
}

void raiseObjectEvent(uint32_t index, const AbstractRefCountObject* object) {
    if (index < kEventListFirstPerObject || index >= kEventListCount)
        return;
    // Found under the table's lock: a handle closed and given out again in between would hand this
    // object's event to the next holder's registrations. A close that comes after retires what was
    // found before it returns. The table's lock comes first; nothing takes them in the other order.
    EventList::Delivery found;
    HandleTable::instance().visitHandleOf(object, [&](uint32_t handle) {
        // Handle 0 must not be looked up, as key 0 is the list-level key. found then stays empty
        // and deliver does nothing.
        if (handle != 0)
            found = EventList::findDelivery(index, handle);
    });
    EventList::deliver(found, kListMessages[index], std::nullopt);
}

void routeObjectEvent(uint32_t eventId, const AbstractRefCountObject* object) {
    // Event ids 1 to 7 map to lists 4 to 10; other ids are dropped.
    if (eventId >= 1 && eventId <= 7)
        raiseObjectEvent(objectEventList(eventId), object);
}

// Clears the handle from lists 4 to 10 under one lock, then waits once for everything taken out.
// Registrations under the same number in lists 0 to 3 are not touched.
void removeObjectRegistrations(uint32_t handle) {
    RetiredRegistrations retired;
    {
        std::lock_guard lock(listsMutex());
        for (uint32_t index = kEventListFirstPerObject; index < kEventListCount; ++index) {
            EventList* list = lists()[index].get();
            if (list != nullptr)
                list->removeAllUnlocked(handle, retired);
        }
    }
    retired.waitForDeliveries();
}

void dropObjectDeliveries(uint32_t handle, AbstractRefCountObject* object) {
    removeObjectRegistrations(handle);
    // The cast gives null for a null object or one that is no EventObject, and then there is no
    // channel to switch off.
    if (auto* channel = dynamic_cast<EventObject*>(object))
        channel->switchOff();
}

// Sends the type mask as wParam and the serial number as lParam. A null pointer or an empty
// reference raises nothing.
void deviceAddedCallback(const ObjectRef<AbstractDeviceListItem>* item) {
    if (item != nullptr && *item)
        raiseListEvent(kEventListDeviceAdded, (*item)->types(), (*item)->serialNumber());
}

void deviceRemovedCallback(uint32_t serialNumber, uint32_t deviceTypes, uint32_t /*productId*/) {
    // The arguments swap places here, so that removal uses the same parameter order as arrival.
    raiseListEvent(kEventListDeviceRemoved, deviceTypes, serialNumber);
}

void deviceCanOpenChangedCallback(uint32_t serialNumber, uint32_t deviceType) {
    if (deviceType > 2)
        return;
    // Turns the type number into the mask form the other two notifications use: the generator,
    // type 1, is sent as 1 << 1 = 2.
    raiseListEvent(kEventListDeviceCanOpenChanged, 1u << deviceType, serialNumber);
}

}  // namespace Marlix
