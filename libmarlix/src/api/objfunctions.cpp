// The Obj functions that work on any handle.
#include "api/frame.h"
#include "api/guard.h"
#include "api/library.h"
#include "core/handletable.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;

MARLIX_API uint8_t ObjIsRemoved(uint32_t handle) {
    return guarded(uint8_t{0}, [handle]() -> uint8_t {
        if (!checkInitialized())
            return 0;
        // Not through getObjectByHandle: a removed object is this function's answer, not a failure.
        HandleObject object;
        if (!Marlix::HandleTable::instance().lookup(handle, object)) {
            setLastStatus(MARLIX_STATUS_INVALID_HANDLE);
            return 0;
        }
        setLastStatus(MARLIX_STATUS_SUCCESS);
        return object ? 0 : 1;
    });
}

MARLIX_API uint64_t ObjGetInterfaces(uint32_t handle) {
    return guarded(uint64_t{0}, [handle]() -> uint64_t {
        const HandleObject object = getObjectByHandle(handle);
        if (!object)
            return 0;
        Marlix::AbstractRefCountObject* target = object.get();
        uint64_t interfaces = 0;
        if (dynamic_cast<Marlix::AbstractDevice*>(target) != nullptr)
            interfaces |= MARLIX_INTERFACE_DEVICE;
        if (dynamic_cast<Marlix::Oscilloscope*>(target) != nullptr)
            interfaces |= MARLIX_INTERFACE_OSCILLOSCOPE;
        if (dynamic_cast<Marlix::Generator*>(target) != nullptr)
            interfaces |= MARLIX_INTERFACE_GENERATOR;
        if (dynamic_cast<Marlix::I2CHost*>(target) != nullptr)
            interfaces |= MARLIX_INTERFACE_I2CHOST;
        setLastStatus(MARLIX_STATUS_SUCCESS);
        return interfaces;
    });
}

}  // extern "C"
