#pragma once
// Changing callers' registrations in the event lists.
#include <cstdint>
#include <optional>

#include "api/library.h"
#include "api/status.h"
#include "core/eventlist.h"

namespace Marlix::Api {

// Calls use with the list of that index while the library, and with it the lists, cannot be torn
// down; false with LIBRARY_NOT_INITIALIZED when it is not up.
template <class Use>
bool useEventList(uint32_t index, Use&& use) {
    DeviceListUse library;
    if (!library)
        return false;
    EventList* events = getEventList(index);
    if (events == nullptr) {
        setLastStatus(MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
        return false;
    }
    use(*events);
    return true;
}

// None for a null function, which removes the registration.
template <class Function>
std::optional<EventCallback> callbackRegistration(Function function, void* data) {
    if (function == nullptr)
        return std::nullopt;
    return EventCallback{function, data};
}

}  // namespace Marlix::Api
