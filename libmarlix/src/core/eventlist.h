#pragma once
// Callers' registrations for one kind of notification: key 0 for list-level ones, otherwise the
// handle of the object they watch. All eleven lists share one lock; deliveries copy the
// registrations under it and call out after it is released. A per-object delivery takes it inside
// the handle table's lock, so nothing may take the table's lock while holding it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "core/objectref.h"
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

  private:
    friend EventRegistrations findRegistrations(uint32_t index, uint32_t key);
    friend void removeObjectRegistrations(uint32_t handle);
    EventRegistrations findUnlocked(uint32_t key) const;
    void removeAllUnlocked(uint32_t key);

    std::map<uint32_t, EventCallback> callbacks_;
    std::map<uint32_t, CallerEvent> events_;
    std::map<uint32_t, EventWindow> windows_;
};

inline constexpr uint32_t kEventListCount = 11;
inline constexpr uint32_t kEventListDeviceAdded = 0;
inline constexpr uint32_t kEventListDeviceRemoved = 1;
inline constexpr uint32_t kEventListDeviceCanOpenChanged = 2;
inline constexpr uint32_t kEventListObjectRemoved = 4;
inline constexpr uint32_t kEventListFirstPerObject = 4;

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
// Given to the handle table's close so that a reused handle number starts without registrations.
void removeObjectRegistrations(uint32_t handle);

// The device list's callbacks that turn its changes into list-level notifications.
void deviceAddedCallback(const ObjectRef<AbstractDeviceListItem>* item);
void deviceRemovedCallback(uint32_t serialNumber, uint32_t deviceTypes, uint32_t productId);
void deviceCanOpenChangedCallback(uint32_t serialNumber, uint32_t deviceType);

}  // namespace Marlix
