// Measure mode, resolution and channel count of an oscilloscope.
#include <algorithm>

#include "api/scopecall.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;

MARLIX_API uint16_t ScpGetChannelCount(uint32_t handle) {
    return withScope(handle, uint16_t{0}, [](const Oscilloscope& scope) { return scope.getChannelCount(); });
}

MARLIX_API uint32_t ScpGetMeasureModes(uint32_t handle) {
    return withScope(handle, 0u, [](const Oscilloscope& scope) { return scope.getMeasureModes(); });
}

// The oscilloscope keeps its mode as an index, while callers see a mask with one bit set: index 1
// becomes mask 2.
MARLIX_API uint32_t ScpGetMeasureMode(uint32_t handle) {
    return withScope(handle, 0u,
                     [](const Oscilloscope& scope) { return indexMask<uint32_t>(scope.getMeasureMode()); });
}

MARLIX_API uint32_t ScpSetMeasureMode(uint32_t handle, uint32_t mode) {
    return withScope(handle, 0u, [=](Oscilloscope& scope) {
        // The mask from the caller is turned into an index below the bound before the setter sees
        // it. The getter is passed as a callable so that the mode can be read when it is needed,
        // also after the set.
        return setEnumeration<uint32_t>(
            mode, kMeasureModeBound, [&] { return scope.getMeasureMode(); },
            [&](uint32_t index) { scope.setMeasureMode(index); });
    });
}

MARLIX_API uint32_t ScpGetResolutions(uint32_t handle, uint8_t* resolutions, uint32_t count) {
    return withScope(handle, 0u, [=](const Oscilloscope& scope) {
        // The elements go out as uint8_t, the type ScpSetResolution takes, so a listed value can
        // be passed back unchanged.
        return copyArrayOut<uint8_t>(scope.getResolutions(), resolutions, count);
    });
}

MARLIX_API uint8_t ScpGetResolution(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](const Oscilloscope& scope) { return scope.getResolution(); });
}

MARLIX_API uint8_t ScpSetResolution(uint32_t handle, uint8_t resolution) {
    return withScope(handle, uint8_t{0}, [=](Oscilloscope& scope) {
        scope.setResolution(resolution);
        // The resolution is read back, as the set call itself tells nothing. The request serves as
        // both ends of the range and the rule is AlwaysInvalid, so a difference is an invalid
        // value and not a clipped one: asking for 13 and finding 12 is a refusal, not a rounding.
        return reportTaken(resolution, scope.getResolution(), resolution, resolution, DifferenceRule::AlwaysInvalid);
    });
}

MARLIX_API uint8_t ScpIsResolutionEnhanced(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](const Oscilloscope& scope) -> uint8_t {
        return scope.isResolutionEnhanced();
    });
}

MARLIX_API uint8_t ScpIsResolutionEnhancedEx(uint32_t handle, uint8_t resolution) {
    return withScope(handle, uint8_t{0}, [=](const Oscilloscope& scope) -> uint8_t {
        const auto& listed = scope.getResolutions();
        // Only listed resolutions reach isResolutionEnhancedFor. An unlisted one also gives 0, so
        // the status is needed to tell it from a listed resolution that is not enhanced.
        if (!valid(std::find(listed.begin(), listed.end(), resolution) != listed.end()))
            return 0;
        return scope.isResolutionEnhancedFor(resolution);
    });
}

// No modes at all is a valid answer here and gives 0. The two calls below treat the same 0 as not
// supported.
MARLIX_API uint32_t ScpGetAutoResolutionModes(uint32_t handle) {
    return withScope(handle, 0u, [](const Oscilloscope& scope) { return scope.getAutoResolutionModes(); });
}

MARLIX_API uint32_t ScpGetAutoResolutionMode(uint32_t handle) {
    return withScope(handle, 0u, [](const Oscilloscope& scope) {
        // Without this test, an instrument that has no auto resolution would still report a mode.
        // The 0 returned cannot be mistaken for one, since a mode's mask has a bit set.
        if (!supported(scope.getAutoResolutionModes() != 0))
            return 0u;
        return indexMask<uint32_t>(scope.getAutoResolutionMode());
    });
}

MARLIX_API uint32_t ScpSetAutoResolutionMode(uint32_t handle, uint32_t mode) {
    return withScope(handle, 0u, [=](Oscilloscope& scope) {
        // Support is tested before the mask, so an instrument without auto resolution answers
        // NOT_SUPPORTED whatever mode is asked for, and its setter is not called.
        if (!supported(scope.getAutoResolutionModes() != 0))
            return 0u;
        return setEnumeration<uint32_t>(
            mode, kAutoResolutionBound, [&] { return scope.getAutoResolutionMode(); },
            [&](uint32_t index) { scope.setAutoResolutionMode(index); });
    });
}

}  // extern "C"
