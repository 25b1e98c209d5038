#pragma once
// The steps every export shares: from a handle to the object behind it, and from the answers of
// the library's objects to the caller's status.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "api/status.h"
#include "base/objectref.h"
#include "core/abstractdevice.h"
#include "core/devicelistitem.h"
#include "core/eventobject.h"
#include "core/generator.h"
#include "core/handletable.h"
#include "core/i2chost.h"
#include "core/oscilloscope.h"

namespace Marlix::Api {

using HandleObject = ObjectRef<AbstractRefCountObject>;

// A counted reference that keeps the object alive for the rest of the call, even when another
// thread closes the handle meanwhile. Null on failure: LIBRARY_NOT_INITIALIZED, INVALID_HANDLE
// (never issued, closed or 0) or OBJECT_GONE (the object was removed); SUCCESS otherwise.
HandleObject getObjectByHandle(uint32_t handle);

// getObjectByHandle's statuses and answer for a handle pinned after checkInitialized; the pin
// keeps the object alive.
AbstractRefCountObject* pinnedObject(const HandleTable::Pin& pin) noexcept;

// An object of exactly the class asked for, the usual case, is told by its type tag without a
// search of the class graph.
template <class T>
T* downcast(AbstractRefCountObject* object) noexcept {
    if constexpr (!std::is_abstract_v<T>) {
        if (typeid(*object) == typeid(T))
            return static_cast<T*>(object);
    }
    return dynamic_cast<T*>(object);
}

// The casts count nothing: the call's pin or reference keeps the object. Given a null
// reference they leave the lookup's status; otherwise SUCCESS, or INVALID_HANDLE for another kind.
template <class T>
T* castHandleObject(AbstractRefCountObject* object) noexcept {
    if (object == nullptr)
        return nullptr;
    T* cast = downcast<T>(object);
    setLastStatus(cast != nullptr ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_INVALID_HANDLE);
    return cast;
}

template <class T>
T* castHandleObject(const HandleObject& object) noexcept {
    return castHandleObject<T>(object.get());
}

inline EventObject* asEventObject(AbstractRefCountObject* object) noexcept {
    return castHandleObject<EventObject>(object);
}

inline AbstractDevice* asAbstractDevice(AbstractRefCountObject* object) noexcept {
    return castHandleObject<AbstractDevice>(object);
}

inline Oscilloscope* asOscilloscope(AbstractRefCountObject* object) noexcept {
    return castHandleObject<Oscilloscope>(object);
}

inline Generator* asGenerator(AbstractRefCountObject* object) noexcept {
    return castHandleObject<Generator>(object);
}

inline I2CHost* asI2CHost(AbstractRefCountObject* object) noexcept {
    return castHandleObject<I2CHost>(object);
}

// The host, unless the address belongs to the instrument's own devices: INTERNAL_ADDRESS and null,
// so that such a transfer never reaches the bus.
I2CHost* getI2CHostForAddress(AbstractRefCountObject* object, uint16_t address) noexcept;

// Null with NOT_SUPPORTED for a device without trigger inputs (outputs); a null device keeps its
// lookup's status.
TriggerInputs* asTriggerInputs(AbstractDevice* device) noexcept;
TriggerInputs* getTriggerInputs(AbstractRefCountObject* object) noexcept;
// Null with INVALID_INPUT for an index at or past the count.
TriggerInput* getTriggerInputOf(TriggerInputs* inputs, uint16_t index) noexcept;
TriggerInput* getTriggerInput(AbstractRefCountObject* object, uint16_t index) noexcept;
TriggerOutputs* asTriggerOutputs(AbstractRefCountObject* object) noexcept;
// Null with INVALID_OUTPUT for an index at or past the count.
TriggerOutput* getTriggerOutput(AbstractRefCountObject* object, uint16_t index) noexcept;

// 0, 1 or 2 for exactly one of the bits 1, 2 and 4 with SUCCESS; otherwise kDeviceTypeCount with
// INVALID_DEVICE_TYPE.
uint32_t deviceTypeIndexFromMask(uint32_t mask) noexcept;

// The status of a list item's error code; codes above the known ones are UNSUCCESSFUL.
int32_t itemErrorStatus(int32_t errorCode) noexcept;
// The default status for an item without error, otherwise the item's error status.
void setStatusFromItemError(const AbstractDeviceListItem& item, int32_t defaultStatus) noexcept;

void setStatusFromI2CResult(uint32_t result) noexcept;

}  // namespace Marlix::Api
