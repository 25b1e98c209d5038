#pragma once
// Callers' registrations for one kind of notification: key 0 for list-level ones, otherwise the
// handle of the object they watch. All eleven lists share one lock; deliveries copy the
// registrations under it and call out after it is released. A per-object delivery takes it inside
// the handle table's lock, so nothing may take the table's lock while holding it.
//
// A registration that is replaced or removed is not delivered to afterwards, and the call that
// takes it away returns only once no other thread still delivers to it: the caller may close its
// descriptor or free its data at once. From inside a delivery it returns without waiting for that one.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/callgate.h"
#include "base/objectref.h"
#include "libmarlix.h"
#include "platform/callernotify.h"

namespace Marlix {

class AbstractDeviceListItem;

// List-level callbacks receive the notification's parameters; per-object ones only their data.
using ListEventFunction = void (*)(void* data, uint32_t wParam, uint32_t lParam);
using ObjectEventFunction = void (*)(void* data);

struct EventCallback {
    std::variant<ListEventFunction, ObjectEventFunction> function;
    void* data = nullptr;
};

struct EventWindow {
    CallerWindow window = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
};

struct EventRegistrations {
    std::optional<CallerEvent> event;
    std::optional<EventWindow> window;
    std::optional<EventCallback> callback;
};

// Registrations taken out of the lists that deliveries on other threads may still be using.
class RetiredRegistrations {
  public:
    // Returns once no other thread delivers to any of them; call it without holding any lock.
    void waitForDeliveries() const;
    void add(std::shared_ptr<const CallGate> gate) { gates_.push_back(std::move(gate)); }

  private:
    std::vector<std::shared_ptr<const CallGate>> gates_;
};

class EventList {
  public:
    EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    virtual ~EventList() = default;

    std::optional<EventCallback> findCallback(uint32_t key) const;
    std::optional<CallerEvent> findEvent(uint32_t key) const;
    std::optional<EventWindow> findWindow(uint32_t key) const;
    EventRegistrations find(uint32_t key) const;

    void removeCallback(uint32_t key);
    void removeEvent(uint32_t key);
    void removeWindow(uint32_t key);
    void removeAll(uint32_t key);

    // A missing or null function, event 0 and window 0 only erase the key's registration.
    void setCallback(uint32_t key, std::optional<EventCallback> callback);
    void setEvent(uint32_t key, CallerEvent event);
    void setWindow(uint32_t key, CallerWindow window, uint32_t wParam, uint32_t lParam);

    // As the setters, but without waiting: for a caller that holds a lock deliveries may need (the
    // handle table's). It waits on what they return once it has let go of that lock.
    [[nodiscard]] RetiredRegistrations replaceCallback(uint32_t key, std::optional<EventCallback> callback);
    [[nodiscard]] RetiredRegistrations replaceEvent(uint32_t key, CallerEvent event);
    [[nodiscard]] RetiredRegistrations replaceWindow(uint32_t key, CallerWindow window, uint32_t wParam,
                                                     uint32_t lParam);

  private:
    template <class T>
    struct Registration {
        T value;
        CallGate gate;
    };
    template <class T>
    using Registrations = std::map<uint32_t, std::shared_ptr<Registration<T>>>;

    struct Delivery {
        std::shared_ptr<Registration<CallerEvent>> event;
        std::shared_ptr<Registration<EventWindow>> window;
        std::shared_ptr<Registration<EventCallback>> callback;
    };

    friend EventRegistrations findRegistrations(uint32_t index, uint32_t key);
    friend void raiseListEvent(uint32_t index, uint32_t wParam, uint32_t lParam);
    friend void raiseObjectEvent(uint32_t index, const AbstractRefCountObject* object);
    friend void removeObjectRegistrations(uint32_t handle);
    static Delivery findDelivery(uint32_t index, uint32_t key);
    static void deliver(const Delivery& delivery, uint32_t message, std::optional<std::pair<uint32_t, uint32_t>> listParams);
    EventRegistrations findUnlocked(uint32_t key) const;
    void removeAllUnlocked(uint32_t key, RetiredRegistrations& retired);

    template <class T>
    static void takeOut(Registrations<T>& registrations, uint32_t key, RetiredRegistrations& retired);
    template <class T>
    static RetiredRegistrations replace(Registrations<T>& registrations, uint32_t key, std::optional<T> value);

    Registrations<EventCallback> callbacks_;
    Registrations<CallerEvent> events_;
    Registrations<EventWindow> windows_;
};

inline constexpr uint32_t kEventListCount = 11;
inline constexpr uint32_t kEventListDeviceAdded = 0;
inline constexpr uint32_t kEventListDeviceRemoved = 1;
inline constexpr uint32_t kEventListDeviceCanOpenChanged = 2;
inline constexpr uint32_t kEventListObjectRemoved = 4;
inline constexpr uint32_t kEventListFirstPerObject = 4;

// The per-object list of an event id 1 to 7 (EVENT_DEV_REMOVED .. EVENT_GEN_CONTROLLABLE_CHANGED).
constexpr uint32_t objectEventList(uint32_t eventId) {
    return eventId + 3;
}

using ::WM_SCP_DATA_READY;
using ::WM_SCP_DATA_OVERFLOW;
using ::WM_DEVICE_ADDED;
using ::WM_DEVICE_REMOVED;
using ::WM_DEV_REMOVED;
using ::WM_GEN_BURST_COMPLETED;
using ::WM_GEN_CONTROLLABLE_CHANGED;
using ::WM_SCP_CONNECTION_TEST_COMPLETED;
using ::WM_SCP_TRIGGERED;
using ::WM_DEVICE_CAN_OPEN_CHANGED;
using ::WM_OBJ_EVENT;

void createEventLists();
void deleteEventLists();
// Null for indices above 10 and while the lists do not exist.
EventList* getEventList(uint32_t index);
// The registrations of one key, copied under the lists' lock; empty while the lists do not exist.
EventRegistrations findRegistrations(uint32_t index, uint32_t key);

void raiseListEvent(uint32_t index, uint32_t wParam, uint32_t lParam);
void raiseObjectEvent(uint32_t index, const AbstractRefCountObject* object);
void routeObjectEvent(uint32_t eventId, const AbstractRefCountObject* object);
// Returns once no other thread delivers to what it removed.
void removeObjectRegistrations(uint32_t handle);
// The handle table's slot-freeing hook for a handle's close, run while the number is still reserved:
// a reused number starts without registrations, the object's own channel is switched off, and the
// caller may free what it registered as soon as the close returns.
void dropObjectDeliveries(uint32_t handle, AbstractRefCountObject* object);

// The device list's callbacks that turn its changes into list-level notifications.
void deviceAddedCallback(const ObjectRef<AbstractDeviceListItem>* item);
void deviceRemovedCallback(uint32_t serialNumber, uint32_t deviceTypes, uint32_t productId);
void deviceCanOpenChangedCallback(uint32_t serialNumber, uint32_t deviceType);

}  // namespace Marlix
