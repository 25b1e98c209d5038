// The per-object notification registrations: event lists 4 to 10 under the handle as key.
#include <functional>

#include "api/eventregistration.h"
#include "api/frame.h"
#include "api/guard.h"
#include "api/handlecall.h"
#include "core/handletable.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

using Accepts = bool (*)(AbstractRefCountObject* object);
using Replace = std::function<RetiredRegistrations(EventList& events, uint32_t handle)>;

// Accepts an object of whatever kind, but still refuses one for which anyObject gives null.
bool anyKind(AbstractRefCountObject* object) {
    return anyObject(object) != nullptr;
}
// This test and the next keep a registration to the kind of object that can raise the event. They
// run before an event list is touched, so a refused handle changes nothing.
bool oscilloscope(AbstractRefCountObject* object) {
    return asOscilloscope(object) != nullptr;
}
bool generator(AbstractRefCountObject* object) {
    return asGenerator(object) != nullptr;
}

// Stored only while the handle is still open on the object it was looked up for: a registration
// racing the handle's close would otherwise outlive it under a number the next object inherits.
// What it replaces is waited for after the table's lock is let go, as deliveries need that lock.
void changeObjectRegistration(uint32_t handle, uint32_t index, Accepts accepts, const Replace& replace) noexcept {
    guarded([&] {
        // The answer holds for this moment only: another thread may close the handle right after
        // it. The object found here is therefore compared again when the registration is stored.
        const HandleObject object = getObjectByHandle(handle);
        // Neither refusal sets a status here, so what the caller reads comes from the lookup or
        // from the kind test.
        if (!object || !accepts(object.get()))
            return;
        useEventList(index, [&](EventList& events) {
            // Declared outside the inner lambda so that what was replaced outlives the table's
            // lock. When the handle is no longer open, nothing is assigned and it stays as
            // constructed.
            RetiredRegistrations retired;
            // Suppose handle 7 was looked up as object A, then closed and given to object B by
            // another thread. The check for 7 on A fails, replace does not run, B's registrations
            // stay untouched, and open is false.
            const bool open = HandleTable::instance().whileOpenOn(handle, object.get(),
                                                                  [&] { retired = replace(events, handle); });
            // Moving this into the lambda above could hang: this thread would hold the table's
            // lock while waiting for a delivery that needs the same lock to finish.
            retired.waitForDeliveries();
            if (!open)
                reportHandleLost(*object);
        });
    });
}

// Wraps the C function pointer and its data into one registration, so the two are replaced
// together and a new callback is not paired with the old data. The key the lambda receives is the
// handle, passed on by changeObjectRegistration.
void setObjectCallback(uint32_t handle, uint32_t index, Accepts accepts, MarlixObjectCallback callback,
                       void* data) noexcept {
    changeObjectRegistration(handle, index, accepts, [=](EventList& events, uint32_t key) {
        return events.replaceCallback(key, callbackRegistration(ObjectEventFunction{callback}, data));
    });
}

void setObjectEvent(uint32_t handle, uint32_t index, Accepts accepts, MarlixEventHandle event) noexcept {
    // The lambda returns what replaceEvent hands back. Dropping that result would leave
    // changeObjectRegistration nothing to wait for.
    changeObjectRegistration(handle, index, accepts,
                             [=](EventList& events, uint32_t key) { return events.replaceEvent(key, event); });
}

// Takes wParam and lParam from the caller and stores them with the window, so a program can choose
// different values for each handle it registers.
void setObjectWindow(uint32_t handle, uint32_t index, Accepts accepts, MarlixWindowHandle window, uint32_t wParam,
                     uint32_t lParam) noexcept {
    changeObjectRegistration(handle, index, accepts, [=](EventList& events, uint32_t key) {
        return events.replaceWindow(key, window, wParam, lParam);
    });
}

// These constants are worked out at compile time from the event by objectEventList, so the
// functions below never name a list number. Each is shared by a callback, an event and a message
// function, which must agree on the list for one kind of notification.
constexpr uint32_t kRemoved = objectEventList(EVENT_DEV_REMOVED);
constexpr uint32_t kDataReady = objectEventList(EVENT_SCP_DATA_READY);
constexpr uint32_t kDataOverflow = objectEventList(EVENT_SCP_DATA_OVERFLOW);
constexpr uint32_t kConnectionTestCompleted = objectEventList(EVENT_SCP_CONNECTION_TEST_COMPLETED);
constexpr uint32_t kTriggered = objectEventList(EVENT_SCP_TRIGGERED);
constexpr uint32_t kBurstCompleted = objectEventList(EVENT_GEN_BURST_COMPLETED);
constexpr uint32_t kControllableChanged = objectEventList(EVENT_GEN_CONTROLLABLE_CHANGED);

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;

MARLIX_API void DevSetCallbackRemoved(uint32_t handle, MarlixObjectCallback callback, void* data) {
    // The only notification here that takes anyKind: removal concerns oscilloscopes and generators
    // alike, while the others are tied to one kind.
    setObjectCallback(handle, kRemoved, anyKind, callback, data);
}
MARLIX_API void DevSetEventRemoved(uint32_t handle, MarlixEventHandle event) {
    setObjectEvent(handle, kRemoved, anyKind, event);
}
MARLIX_API void DevSetMessageRemoved(uint32_t handle, MarlixWindowHandle window, uint32_t wParam, uint32_t lParam) {
    setObjectWindow(handle, kRemoved, anyKind, window, wParam, lParam);
}

MARLIX_API void ScpSetCallbackDataReady(uint32_t handle, MarlixObjectCallback callback, void* data) {
    // A generator's handle fails the oscilloscope test, so the call ends without a change to the
    // data-ready list.
    setObjectCallback(handle, kDataReady, oscilloscope, callback, data);
}
MARLIX_API void ScpSetCallbackDataOverflow(uint32_t handle, MarlixObjectCallback callback, void* data) {
    setObjectCallback(handle, kDataOverflow, oscilloscope, callback, data);
}
MARLIX_API void ScpSetCallbackConnectionTestCompleted(uint32_t handle, MarlixObjectCallback callback, void* data) {
    setObjectCallback(handle, kConnectionTestCompleted, oscilloscope, callback, data);
}
MARLIX_API void ScpSetCallbackTriggered(uint32_t handle, MarlixObjectCallback callback, void* data) {
    setObjectCallback(handle, kTriggered, oscilloscope, callback, data);
}
MARLIX_API void ScpSetEventDataReady(uint32_t handle, MarlixEventHandle event) {
    // Goes to the same list and under the same key as ScpSetCallbackDataReady, but through
    // replaceEvent, so it is the event part of the registration that is replaced.
    setObjectEvent(handle, kDataReady, oscilloscope, event);
}
MARLIX_API void ScpSetEventDataOverflow(uint32_t handle, MarlixEventHandle event) {
    setObjectEvent(handle, kDataOverflow, oscilloscope, event);
}
MARLIX_API void ScpSetEventConnectionTestCompleted(uint32_t handle, MarlixEventHandle event) {
    setObjectEvent(handle, kConnectionTestCompleted, oscilloscope, event);
}
MARLIX_API void ScpSetEventTriggered(uint32_t handle, MarlixEventHandle event) {
    setObjectEvent(handle, kTriggered, oscilloscope, event);
}
MARLIX_API void ScpSetMessageDataReady(uint32_t handle, MarlixWindowHandle window, uint32_t wParam, uint32_t lParam) {
    // The window values are passed through unread; only the handle is checked here.
    setObjectWindow(handle, kDataReady, oscilloscope, window, wParam, lParam);
}
MARLIX_API void ScpSetMessageDataOverflow(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                          uint32_t lParam) {
    setObjectWindow(handle, kDataOverflow, oscilloscope, window, wParam, lParam);
}
MARLIX_API void ScpSetMessageConnectionTestCompleted(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                                     uint32_t lParam) {
    setObjectWindow(handle, kConnectionTestCompleted, oscilloscope, window, wParam, lParam);
}
MARLIX_API void ScpSetMessageTriggered(uint32_t handle, MarlixWindowHandle window, uint32_t wParam, uint32_t lParam) {
    setObjectWindow(handle, kTriggered, oscilloscope, window, wParam, lParam);
}

MARLIX_API void GenSetCallbackBurstCompleted(uint32_t handle, MarlixObjectCallback callback, void* data) {
    // From here on the generator test applies, so an oscilloscope's handle is turned away before
    // the burst list is used.
    setObjectCallback(handle, kBurstCompleted, generator, callback, data);
}
MARLIX_API void GenSetCallbackControllableChanged(uint32_t handle, MarlixObjectCallback callback, void* data) {
    setObjectCallback(handle, kControllableChanged, generator, callback, data);
}
MARLIX_API void GenSetEventBurstCompleted(uint32_t handle, MarlixEventHandle event) {
    setObjectEvent(handle, kBurstCompleted, generator, event);
}
MARLIX_API void GenSetEventControllableChanged(uint32_t handle, MarlixEventHandle event) {
    // Must name the same list constant as the callback and message functions for this
    // notification, or the three would register for different events.
    setObjectEvent(handle, kControllableChanged, generator, event);
}
MARLIX_API void GenSetMessageBurstCompleted(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                           uint32_t lParam) {
    setObjectWindow(handle, kBurstCompleted, generator, window, wParam, lParam);
}
MARLIX_API void GenSetMessageControllableChanged(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                                 uint32_t lParam) {
    // Like every function in this group it returns nothing, so a caller learns of a refused or
    // lost handle only through the last status.
    setObjectWindow(handle, kControllableChanged, generator, window, wParam, lParam);
}

}  // extern "C"
