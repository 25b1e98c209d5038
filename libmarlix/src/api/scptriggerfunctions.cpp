// Trigger time-out, delay and hold-off of an oscilloscope.
#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// -1 waits without limit; other negative time-outs mean nothing.
bool timeOutAcceptable(double timeOut) noexcept {
    // 0, 0.5 and -1 pass, while -0.5 and -2 do not. NaN fails both comparisons and is refused as
    // well.
    return valid(timeOut >= 0 || timeOut == -1);
}

// A listed measure mode of the mask that has what `has` asks; INVALID_VALUE for a bad or unlisted
// mode, NOT_SUPPORTED where the mode lacks it.
template <class Has>
std::optional<uint32_t> modeHaving(const Oscilloscope& scope, uint32_t measureMode, Has&& has) {
    const auto mode = listedMeasureMode(scope, measureMode);
    // Support is asked only for a mode that was accepted; otherwise NOT_SUPPORTED would replace
    // the status of the bad mode. The callable gets the index, not the mask.
    if (mode && !supported(has(*mode)))
        return std::nullopt;
    return mode;
}

// Time-out and delay never clip: a request taken as another value is VALUE_MODIFIED, also when
// that value is the one already in effect, so a repeated request answers as the first did and as
// its verify call does.
template <class Get, class Set>
double setUnclipped(double request, Get&& get, Set&& set) {
    // The comparison is exact, so only a request equal to the value in effect skips the setter. It
    // needs no report, because nothing differs.
    if (request == get())
        return request;
    set(request);
    // The value is read again after the set. If 0.1234 is taken as 0.12, a second request for
    // 0.1234 still differs from 0.12, goes through the setter again and gets the same report.
    return reportModified(request, get());
}

// Gate for reading, setting and verifying the delay. ScpHasTriggerDelay does not use it for the
// delay itself, where a no is a normal answer.
bool hasDelay(const Oscilloscope& scope) noexcept {
    return supported(scope.hasTriggerDelay());
}

// The same gate for the hold-off calls that work on the current mode; the Ex variants ask per mode
// through modeHaving.
bool hasHoldOff(const Oscilloscope& scope) noexcept {
    return supported(scope.hasTriggerHoldOff());
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;

MARLIX_API uint8_t ScpHasTrigger(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](const Oscilloscope& scope) -> uint8_t { return scope.hasTrigger(); });
}

MARLIX_API uint8_t ScpHasTriggerEx(uint32_t handle, uint32_t measureMode) {
    return withScope(handle, uint8_t{0}, [=](const Oscilloscope& scope) -> uint8_t {
        const auto mode = listedMeasureMode(scope, measureMode);
        // A listed mode without a trigger gives a plain 0. Only a bad or unlisted mode also leaves
        // a status, so the status separates the two.
        return mode && scope.hasTriggerFor(*mode);
    });
}

MARLIX_API double ScpGetTriggerTimeOut(uint32_t handle) {
    return withScope(handle, 0.0, [](const Oscilloscope& scope) {
        return supported(scope.hasTrigger()) ? scope.getTriggerTimeOut() : 0.0;
    });
}

MARLIX_API double ScpSetTriggerTimeOut(uint32_t handle, double timeOut) {
    return withScope(handle, 0.0, [=](Oscilloscope& scope) {
        if (!supported(scope.hasTrigger()))
            return 0.0;
        // The number test comes before the range test, and either refusal returns the time-out
        // still in effect with nothing set.
        if (!acceptNumber(timeOut) || !timeOutAcceptable(timeOut))
            return scope.getTriggerTimeOut();
        return setUnclipped(
            timeOut, [&] { return scope.getTriggerTimeOut(); }, [&](double value) { scope.setTriggerTimeOut(value); });
    });
}

MARLIX_API double ScpVerifyTriggerTimeOut(uint32_t handle, double timeOut) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        // The value is judged before the support here, the reverse of the set call: a time-out of
        // -2 on an instrument without a trigger is INVALID_VALUE, and the support is not looked
        // at.
        if (!timeOutAcceptable(timeOut) || !supported(scope.hasTrigger()))
            return 0.0;
        return reportModified(timeOut, scope.verifyTriggerTimeOut(timeOut));
    });
}

MARLIX_API double ScpVerifyTriggerTimeOutEx(uint32_t handle, double timeOut, uint32_t measureMode,
                                            double sampleFrequency) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        const auto mode = listedMeasureMode(scope, measureMode);
        // The tests stop at the first failure, which fixes the status and keeps the mode from
        // being dereferenced when it is empty. Support comes last because it needs the mode.
        if (!mode || !acceptPositive(sampleFrequency) || !timeOutAcceptable(timeOut) ||
            !supported(scope.hasTriggerFor(*mode)))
            return 0.0;
        return reportModified(timeOut, scope.verifyTriggerTimeOutFor(timeOut, *mode, sampleFrequency));
    });
}

MARLIX_API uint8_t ScpHasTriggerDelay(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](const Oscilloscope& scope) -> uint8_t {
        // A missing trigger is NOT_SUPPORTED, while a trigger without delay is an ordinary 0, as
        // that is what was asked.
        return supported(scope.hasTrigger()) && scope.hasTriggerDelay();
    });
}

MARLIX_API uint8_t ScpHasTriggerDelayEx(uint32_t handle, uint32_t measureMode) {
    return withScope(handle, uint8_t{0}, [=](const Oscilloscope& scope) -> uint8_t {
        // The mode is required to have a trigger, not a delay. Asking for the delay here would
        // turn a plain no into NOT_SUPPORTED.
        const auto mode = modeHaving(scope, measureMode, [&](uint32_t m) { return scope.hasTriggerFor(m); });
        // The delay depends on the sample frequency too. This call has no argument for it, so the
        // one now set is used, and the answer can change with that setting.
        return mode && scope.hasTriggerDelayFor(*mode, scope.getSampleFrequency());
    });
}

MARLIX_API double ScpGetTriggerDelayMax(uint32_t handle) {
    return withScope(handle, 0.0,
                     [](const Oscilloscope& scope) { return hasDelay(scope) ? scope.getTriggerDelayMax() : 0.0; });
}

MARLIX_API double ScpGetTriggerDelayMaxEx(uint32_t handle, uint32_t measureMode, double sampleFrequency) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        // Tested before the mode, since the frequency is passed on in the support question below.
        // NaN is refused too, as it is not greater than 0.
        if (!valid(sampleFrequency > 0))
            return 0.0;
        // Here a mode without delay is NOT_SUPPORTED, because a maximum for it would mean nothing.
        // The captured frequency takes part in the answer, so the same mode can pass at one
        // frequency and fail at another.
        const auto mode = modeHaving(scope, measureMode,
                                     [&](uint32_t m) { return scope.hasTriggerDelayFor(m, sampleFrequency); });
        return mode ? scope.getTriggerDelayMaxFor(*mode, sampleFrequency) : 0.0;
    });
}

MARLIX_API double ScpGetTriggerDelay(uint32_t handle) {
    return withScope(handle, 0.0,
                     [](const Oscilloscope& scope) { return hasDelay(scope) ? scope.getTriggerDelay() : 0.0; });
}

MARLIX_API double ScpSetTriggerDelay(uint32_t handle, double delay) {
    return withScope(handle, 0.0, [=](Oscilloscope& scope) {
        if (!hasDelay(scope))
            return 0.0;
        // Support was tested first and gave 0; from here on a refusal returns the delay in effect.
        // A delay of 0 is accepted.
        if (!acceptNumber(delay) || !valid(delay >= 0))
            return scope.getTriggerDelay();
        return setUnclipped(
            delay, [&] { return scope.getTriggerDelay(); }, [&](double value) { scope.setTriggerDelay(value); });
    });
}

MARLIX_API double ScpVerifyTriggerDelay(uint32_t handle, double delay) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        // Support comes before the value, so without a delay even a negative request answers
        // NOT_SUPPORTED.
        if (!hasDelay(scope) || !valid(delay >= 0))
            return 0.0;
        return reportModified(delay, scope.verifyTriggerDelay(delay));
    });
}

MARLIX_API double ScpVerifyTriggerDelayEx(uint32_t handle, double delay, uint32_t measureMode,
                                          double sampleFrequency) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        // Both numbers are judged in one test, ahead of the mode, so a bad number decides the
        // status even when the mode is bad too.
        if (!valid(sampleFrequency > 0 && delay >= 0))
            return 0.0;
        const auto mode = modeHaving(scope, measureMode,
                                     [&](uint32_t m) { return scope.hasTriggerDelayFor(m, sampleFrequency); });
        // An empty mode has already left its status, so only the 0 is added here. Otherwise the
        // request is compared with what the oscilloscope would take, and nothing is set.
        return mode ? reportModified(delay, scope.verifyTriggerDelayFor(delay, *mode, sampleFrequency)) : 0.0;
    });
}

MARLIX_API uint8_t ScpHasTriggerHoldOff(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](const Oscilloscope& scope) -> uint8_t {
        // As with the delay, only the lack of a trigger is a refusal; a trigger without hold-off
        // is an ordinary 0.
        return supported(scope.hasTrigger()) && scope.hasTriggerHoldOff();
    });
}

MARLIX_API uint8_t ScpHasTriggerHoldOffEx(uint32_t handle, uint32_t measureMode) {
    return withScope(handle, uint8_t{0}, [=](const Oscilloscope& scope) -> uint8_t {
        // Asks for the trigger alone, so that the lack of hold-off stays a plain answer in the
        // return below.
        const auto mode = modeHaving(scope, measureMode, [&](uint32_t m) { return scope.hasTriggerFor(m); });
        return mode && scope.hasTriggerHoldOffFor(*mode);
    });
}

MARLIX_API uint64_t ScpGetTriggerHoldOffCountMax(uint32_t handle) {
    return withScope(handle, uint64_t{0}, [](const Oscilloscope& scope) -> uint64_t {
        return hasHoldOff(scope) ? scope.getTriggerHoldOffCountMax() : 0;
    });
}

MARLIX_API uint64_t ScpGetTriggerHoldOffCountMaxEx(uint32_t handle, uint32_t measureMode) {
    return withScope(handle, uint64_t{0}, [=](const Oscilloscope& scope) -> uint64_t {
        // Unlike in ScpHasTriggerHoldOffEx, the hold-off itself is required here, so a mode
        // without it gives 0 with NOT_SUPPORTED and not just a maximum of 0.
        const auto mode = modeHaving(scope, measureMode, [&](uint32_t m) { return scope.hasTriggerHoldOffFor(m); });
        return mode ? scope.getTriggerHoldOffCountMaxFor(*mode) : 0;
    });
}

MARLIX_API uint64_t ScpGetTriggerHoldOffCount(uint32_t handle) {
    return withScope(handle, uint64_t{0}, [](const Oscilloscope& scope) -> uint64_t {
        // A hold-off of 0 is also returned where there is none, so the status tells the two apart.
        return hasHoldOff(scope) ? scope.getTriggerHoldOffCount() : 0;
    });
}

MARLIX_API uint64_t ScpSetTriggerHoldOffCount(uint32_t handle, uint64_t count) {
    return withScope(handle, uint64_t{0}, [=](Oscilloscope& scope) -> uint64_t {
        if (!hasHoldOff(scope))
            return 0;
        // The count is handed over without a check, so 0 is allowed, and an unchanged count is set
        // again.
        scope.setTriggerHoldOffCount(count);
        const uint64_t taken = scope.getTriggerHoldOffCount();
        // Only a smaller count is reported. A request for 5000 taken as 4000 returns 4000 with
        // VALUE_CLIPPED; a count taken in full leaves the status alone.
        if (taken < count)
            setLastStatus(MARLIX_STATUS_VALUE_CLIPPED);
        return taken;
    });
}

}  // extern "C"
