// A device object's own event channel.
#include "api/handlecall.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;
using Marlix::EventObject;

MARLIX_API void ObjSetEventCallback(uint32_t handle, MarlixObjectEventCallback callback, void* data) {
    withHandle(handle, asEventObject, [=](EventObject& channel) { channel.setEventCallback(callback, data); });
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
    withHandle(handle, asEventObject, [=](EventObject& channel) { channel.setEventHandle(event); });
}

MARLIX_API void ObjSetEventWindowHandle(uint32_t handle, MarlixWindowHandle window) {
    withHandle(handle, asEventObject, [=](EventObject& channel) { channel.setEventWindowHandle(window); });
}

}  // extern "C"
