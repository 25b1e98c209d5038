#pragma once
// The body of an export that works on one handle: the lookup, the cast, then the work on the object.
#include <cstdint>
#include <utility>

#include "api/frame.h"
#include "api/guard.h"
#include "api/library.h"

namespace Marlix::Api {

// cast turns the looked-up object into the one the export needs, or null with the status set.
// failureValue when the lookup or the cast fails; otherwise body(object). The handle is pinned for the
// call instead of its object counted: the pin keeps the object alive until the export returns, and
// calls on different handles share no lock.
template <class Result, class Cast, class Body>
Result withHandle(uint32_t handle, Result failureValue, Cast&& cast, Body&& body) noexcept {
    return guarded(failureValue, [&]() -> Result {
        if (!checkInitialized())
            return failureValue;
        const HandleTable::Pin pin(HandleTable::instance(), handle);
        auto* target = cast(pinnedObject(pin));
        if (target == nullptr)
            return failureValue;
        return body(*target);
    });
}

template <class Cast, class Body>
void withHandle(uint32_t handle, Cast&& cast, Body&& body) noexcept {
    guarded([&] {
        if (!checkInitialized())
            return;
        const HandleTable::Pin pin(HandleTable::instance(), handle);
        if (auto* target = cast(pinnedObject(pin)))
            body(*target);
    });
}

template <class T>
T* asObjectOf(AbstractRefCountObject* object) noexcept {
    return castHandleObject<T>(object);
}

// withHandle for the exports of one class T.
template <class T, class Result, class Body>
Result withObjectOf(uint32_t handle, Result failureValue, Body&& body) noexcept {
    return withHandle(handle, failureValue, asObjectOf<T>, std::forward<Body>(body));
}

template <class T, class Body>
void withObjectOf(uint32_t handle, Body&& body) noexcept {
    withHandle(handle, asObjectOf<T>, std::forward<Body>(body));
}

// The status of a call whose handle was closed, or whose object was removed, while it ran.
inline void reportHandleLost(const AbstractRefCountObject& object) noexcept {
    setLastStatus(object.isRemoved() ? MARLIX_STATUS_OBJECT_GONE : MARLIX_STATUS_INVALID_HANDLE);
}

// The cast of the functions that take any object: the looked-up object itself.
inline AbstractRefCountObject* anyObject(AbstractRefCountObject* object) noexcept {
    return object;
}

}  // namespace Marlix::Api
