// The list-level notification registrations: key 0 of event lists 0 to 2.
#include <functional>

#include "api/eventregistration.h"
#include "api/guard.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// The common path of the three setters below: each supplies only the change to make, and this
// function picks the event list and sets the status.
void changeListRegistration(uint32_t index, const std::function<void(EventList&)>& change) noexcept {
    guarded([&] {
        // SUCCESS is set only when useEventList reports true. On false the status is left as
        // useEventList made it.
        if (useEventList(index, change))
            setLastStatus(MARLIX_STATUS_SUCCESS);
    });
}

void setListCallback(uint32_t index, MarlixListCallback callback, void* data) noexcept {
    changeListRegistration(index, [=](EventList& events) {
        // No handle table lock is held here, so the old registration need not be handed back and
        // waited for later, as the per-object functions do with replaceCallback. The data pointer
        // is passed on as it is, and what it points to stays the caller's.
        events.setCallback(0, callbackRegistration(ListEventFunction{callback}, data));
    });
}

void setListEvent(uint32_t index, MarlixEventHandle event) noexcept {
    // Key 0 because a list notification belongs to no handle; the per-object lists use the handle
    // in this place.
    changeListRegistration(index, [=](EventList& events) { events.setEvent(0, event); });
}

void setListWindow(uint32_t index, MarlixWindowHandle window) noexcept {
    // The two zeros stand where the per-object functions pass wParam and lParam. The LstSetMessage
    // functions take no such values.
    changeListRegistration(index, [=](EventList& events) { events.setWindow(0, window, 0, 0); });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::kEventListDeviceAdded;
using Marlix::kEventListDeviceCanOpenChanged;
using Marlix::kEventListDeviceRemoved;

MARLIX_API void LstSetCallbackDeviceAdded(MarlixListCallback callback, void* data) {
    setListCallback(kEventListDeviceAdded, callback, data);
}
MARLIX_API void LstSetCallbackDeviceRemoved(MarlixListCallback callback, void* data) {
    setListCallback(kEventListDeviceRemoved, callback, data);
}
MARLIX_API void LstSetCallbackDeviceCanOpenChanged(MarlixListCallback callback, void* data) {
    setListCallback(kEventListDeviceCanOpenChanged, callback, data);
}
MARLIX_API void LstSetEventDeviceAdded(MarlixEventHandle event) {
    setListEvent(kEventListDeviceAdded, event);
}
MARLIX_API void LstSetEventDeviceRemoved(MarlixEventHandle event) {
    setListEvent(kEventListDeviceRemoved, event);
}
MARLIX_API void LstSetEventDeviceCanOpenChanged(MarlixEventHandle event) {
    setListEvent(kEventListDeviceCanOpenChanged, event);
}
MARLIX_API void LstSetMessageDeviceAdded(MarlixWindowHandle window) {
    setListWindow(kEventListDeviceAdded, window);
}
MARLIX_API void LstSetMessageDeviceRemoved(MarlixWindowHandle window) {
    setListWindow(kEventListDeviceRemoved, window);
}
MARLIX_API void LstSetMessageDeviceCanOpenChanged(MarlixWindowHandle window) {
    setListWindow(kEventListDeviceCanOpenChanged, window);
}

}  // extern "C"
