// A device object's own event channel.
#include "api/handlecall.h"
#include "core/handletable.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// A change that races the handle's close could outlive the handle on an object that something else
// still holds; once the handle is gone the channel stays off, as the close left it.
template <class Change>
void changeChannel(uint32_t handle, Change&& change) noexcept {
    withHandle(handle, asEventObject, [&](EventObject& channel) {
        change(channel);
        if (!HandleTable::instance().whileOpenOn(handle, &channel, [] {})) {
            channel.switchOff();
            reportHandleLost(channel);
        }
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::EventObject;

MARLIX_API void ObjSetEventCallback(uint32_t handle, MarlixObjectEventCallback callback, void* data) {
    changeChannel(handle, [=](EventObject& channel) { channel.setEventCallback(callback, data); });
}

MARLIX_API uint8_t ObjGetEvent(uint32_t handle, uint32_t* eventId, uint32_t* value) {
    return withHandle(handle, uint8_t{0}, asEventObject, [=](EventObject& channel) -> uint8_t {
        if (eventId == nullptr) {
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return 0;
        }
        uint32_t id = 0;
        uint32_t taken = 0;
        if (!channel.popEvent(id, taken))
            return 0;
        *eventId = id;
        if (value != nullptr)
            *value = taken;
        return 1;
    });
}

MARLIX_API void ObjSetEventEvent(uint32_t handle, MarlixEventHandle event) {
    changeChannel(handle, [=](EventObject& channel) { channel.setEventHandle(event); });
}

MARLIX_API void ObjSetEventWindowHandle(uint32_t handle, MarlixWindowHandle window) {
    changeChannel(handle, [=](EventObject& channel) { channel.setEventWindowHandle(window); });
}

}  // extern "C"
