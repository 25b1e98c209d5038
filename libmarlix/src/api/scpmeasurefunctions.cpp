// Starting and stopping measurements, and the measurement state.
#include "api/scopecall.h"
#include "base/exceptions.h"
#include "base/numberutils.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// Common body of the state queries below. It takes a pointer to a const member function without
// arguments, so a query routed through it cannot change the oscilloscope by way of this reference.
uint8_t scopeFlag(uint32_t handle, bool (Oscilloscope::*flag)() const) {
    return withScope(handle, uint8_t{0}, [=](const Oscilloscope& scope) -> uint8_t { return (scope.*flag)(); });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;

// The more specific refusals first: each has its own status.
MARLIX_API uint8_t ScpStart(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](Oscilloscope& scope) -> uint8_t {
        // The start reports failure by throwing, and the handlers turn that into a status. Each of
        // them falls through to the return of 0, so starting during a measurement gives
        // MEASUREMENT_RUNNING and 0.
        try {
            scope.startMeasurement();
            return 1;
        } catch (const Marlix::ECombiSyncMeasurementFailed&) {
            setLastStatus(MARLIX_STATUS_SYNCHRONIZATION_FAILED);
        } catch (const Oscilloscope::EMeasurementRunning&) {
            setLastStatus(MARLIX_STATUS_MEASUREMENT_RUNNING);
        } catch (const std::exception&) {
            // This handler has to stay last: placed earlier, it would also take the specific
            // exceptions derived from std::exception and their own status would be lost.
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        }
        return 0;
    });
}

MARLIX_API uint8_t ScpStop(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](Oscilloscope& scope) -> uint8_t {
        // Stopping reports failure by its return value, not by an exception as starting does, so
        // the status is set from the flag.
        const bool stopped = scope.stop();
        if (!stopped)
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return stopped;
    });
}

MARLIX_API uint8_t ScpForceTrigger(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](Oscilloscope& scope) -> uint8_t {
        // The test is on the modes the oscilloscope offers, not on the mode now selected. An
        // instrument without block mode is refused before forceTrigger is called.
        if (!supported(Marlix::Common::hasBit(scope.getMeasureModes(), Marlix::kMeasureModeBlock)))
            return 0;
        const bool forced = scope.forceTrigger();
        if (!forced)
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return forced;
    });
}

// A no from this query or the five after it is an ordinary answer, so none of them sets
// UNSUCCESSFUL.
MARLIX_API uint8_t ScpIsDataReady(uint32_t handle) {
    return scopeFlag(handle, &Oscilloscope::isDataReady);
}
MARLIX_API uint8_t ScpIsDataOverflow(uint32_t handle) {
    return scopeFlag(handle, &Oscilloscope::isDataOverflow);
}
MARLIX_API uint8_t ScpIsRunning(uint32_t handle) {
    return scopeFlag(handle, &Oscilloscope::isRunning);
}
MARLIX_API uint8_t ScpIsTriggered(uint32_t handle) {
    return scopeFlag(handle, &Oscilloscope::isTriggered);
}
MARLIX_API uint8_t ScpIsTimeOutTriggered(uint32_t handle) {
    return scopeFlag(handle, &Oscilloscope::isTimeOutTriggered);
}
MARLIX_API uint8_t ScpIsForceTriggered(uint32_t handle) {
    return scopeFlag(handle, &Oscilloscope::isForceTriggered);
}

MARLIX_API uint64_t ScpGetValidPreSampleCount(uint32_t handle) {
    return withScope(handle, uint64_t{0},
                     [](const Oscilloscope& scope) { return scope.getValidPreSampleCount(); });
}

}  // extern "C"
