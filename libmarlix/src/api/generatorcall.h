#pragma once
// What the generator exports share: the handle's generator, the checks of signal-type and
// frequency-mode arguments, and how a request that became something else is reported.
#include <cstdint>
#include <optional>

#include "api/handlecall.h"
#include "api/setter.h"
#include "hardware/generatorinfo.h"

namespace Marlix::Api {

template <class Result, class Body>
Result withGenerator(uint32_t handle, Result failureValue, Body&& body) noexcept {
    return withHandle(handle, failureValue, asGenerator, std::forward<Body>(body));
}

template <class Body>
void withGenerator(uint32_t handle, Body&& body) noexcept {
    withHandle(handle, asGenerator, std::forward<Body>(body));
}

// A signal type the generator supports, named by exactly one bit; otherwise INVALID_VALUE.
inline std::optional<uint32_t> signalTypeArgument(const Generator& generator, uint32_t mask) noexcept {
    const auto type = enumIndexFromMask(mask, generator.getSignalTypes() & ((1u << kSignalTypeCount) - 1));
    return type ? std::optional<uint32_t>(*type) : std::nullopt;
}

// One of the signal type's frequency modes; otherwise INVALID_VALUE. Where noneIfTypeHasNone is set
// and the type has no frequency modes, the mask is not looked at and kFrequencyModeNone stands in.
inline std::optional<uint32_t> frequencyModeArgument(const Generator& generator, uint32_t signalType,
                                                     uint32_t mask, bool noneIfTypeHasNone) noexcept {
    const uint32_t modes = generator.getFrequencyModesFor(signalType);
    if (modes == 0 && noneIfTypeHasNone)
        return kFrequencyModeNone;
    return enumIndexFromMask(mask, modes & ((1u << kFrequencyModeCount) - 1));
}

// A setting guarded by a set of signal types: false with NOT_SUPPORTED where it does not apply.
inline bool supportedHere(bool applies) noexcept {
    if (!applies)
        setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return applies;
}

// A setting whose request became taken: NOT_CONTROLLABLE while the generator refuses changes,
// else as reportTaken against the limits in effect after the set.
template <class T>
T reportSet(const Generator& generator, T request, T taken, T minimum, T maximum) noexcept {
    if (taken != request && !generator.isControllable()) {
        setLastStatus(MARLIX_STATUS_NOT_CONTROLLABLE);
        return taken;
    }
    return reportTaken(request, taken, minimum, maximum);
}

// An on/off setting: set when the request differs; still different afterwards gives refusedStatus
// while controllable, NOT_CONTROLLABLE otherwise. Returns the flag in effect.
template <class Get, class Set>
uint8_t setFlag(Generator& generator, bool request, Get get, Set set, int32_t refusedStatus) {
    if ((generator.*get)() != request) {
        (generator.*set)(request);
        if ((generator.*get)() != request)
            setLastStatus(generator.isControllable() ? refusedStatus : MARLIX_STATUS_NOT_CONTROLLABLE);
    }
    return (generator.*get)();
}

template <class T>
void writeUnlessNull(T* target, T value) noexcept {
    if (target != nullptr)
        *target = value;
}

}  // namespace Marlix::Api
