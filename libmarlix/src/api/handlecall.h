#pragma once
// The body of an export that works on one handle: the lookup, the cast, then the work on the object.
#include <cstdint>

#include "api/frame.h"
#include "api/guard.h"
#include "api/library.h"

namespace Marlix::Api {

// cast turns the looked-up reference into the object the export needs, or null with the status set.
// failureValue when the lookup or the cast fails; otherwise body(object), with the object kept alive
// by the lookup's reference until the export returns.
template <class Result, class Cast, class Body>
Result withHandle(uint32_t handle, Result failureValue, Cast&& cast, Body&& body) noexcept {
    return guarded(failureValue, [&]() -> Result {
        const HandleObject object = getObjectByHandle(handle);
        auto* target = cast(object);
        if (target == nullptr)
            return failureValue;
        return body(*target);
    });
}

template <class Cast, class Body>
void withHandle(uint32_t handle, Cast&& cast, Body&& body) noexcept {
    guarded([&] {
        const HandleObject object = getObjectByHandle(handle);
        if (auto* target = cast(object))
            body(*target);
    });
}

// withHandle for the exports of one class T that every caller calls most: the handle is pinned for
// the call instead of its object counted.
template <class T, class Result, class Body>
Result withObjectOf(uint32_t handle, Result failureValue, Body&& body) noexcept {
    return guarded(failureValue, [&]() -> Result {
        if (!checkInitialized())
            return failureValue;
        const HandleTable::Pin pin(HandleTable::instance(), handle);
        T* target = castHandleObject<T>(pinnedObject(pin));
        if (target == nullptr)
            return failureValue;
        return body(*target);
    });
}

template <class T, class Body>
void withObjectOf(uint32_t handle, Body&& body) noexcept {
    guarded([&] {
        if (!checkInitialized())
            return;
        const HandleTable::Pin pin(HandleTable::instance(), handle);
        if (T* target = castHandleObject<T>(pinnedObject(pin)))
            body(*target);
    });
}

// The status of a call whose handle was closed, or whose object was removed, while it ran.
inline void reportHandleLost(const AbstractRefCountObject& object) noexcept {
    setLastStatus(object.isRemoved() ? MARLIX_STATUS_OBJECT_GONE : MARLIX_STATUS_INVALID_HANDLE);
}

// The cast of the functions that take any object: the looked-up object itself.
inline AbstractRefCountObject* anyObject(const HandleObject& object) noexcept {
    return object.get();
}

}  // namespace Marlix::Api
