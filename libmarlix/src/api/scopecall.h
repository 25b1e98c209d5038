#pragma once
// The shared steps of the oscilloscope, channel and channel-trigger exports: the handle's
// oscilloscope or one of its channels, single-bit masks, and per-channel flag arrays.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "api/copyout.h"
#include "api/handlecall.h"
#include "api/setter.h"
#include "core/oscilloscopechannel.h"

namespace Marlix::Api {

constexpr uint32_t kMeasureModeBound = 2;
constexpr uint32_t kAutoResolutionBound = 3;
constexpr uint32_t kClockSourceBound = 2;
constexpr uint32_t kClockOutputBound = 3;
constexpr uint32_t kCouplingBound = 5;
constexpr uint32_t kTriggerKindBound = 13;
constexpr uint32_t kLevelModeBound = 2;
constexpr uint32_t kConditionBound = 5;

template <class Result, class Body>
Result withScope(uint32_t handle, Result failureValue, Body&& body) noexcept {
    return withObjectOf<Oscilloscope>(handle, failureValue, body);
}

// The channel named by the low 16 bits of ch; INVALID_CHANNEL at or above the channel count.
OscilloscopeChannel* getOscilloscopeChannel(const Oscilloscope& scope, uint32_t ch) noexcept;

// body(scope, channel) for the channel ch of the handle's oscilloscope.
template <class Result, class Body>
Result withScopeChannel(uint32_t handle, uint32_t ch, Result failureValue, Body&& body) noexcept {
    return withScope(handle, failureValue, [&](Oscilloscope& scope) -> Result {
        OscilloscopeChannel* channel = getOscilloscopeChannel(scope, ch);
        return channel != nullptr ? body(scope, *channel) : failureValue;
    });
}

template <class Body>
void withScopeChannel(uint32_t handle, uint32_t ch, Body&& body) noexcept {
    withObjectOf<Oscilloscope>(handle, [&](Oscilloscope& scope) {
        if (OscilloscopeChannel* channel = getOscilloscopeChannel(scope, ch))
            body(scope, *channel);
    });
}

template <class Result, class Body>
Result withChannel(uint32_t handle, uint32_t ch, Result failureValue, Body&& body) noexcept {
    return withScopeChannel(handle, ch, failureValue,
                            [&](Oscilloscope&, OscilloscopeChannel& channel) -> Result { return body(channel); });
}

// Plain channel queries.
inline uint8_t channelFlag(uint32_t handle, uint32_t ch, bool (OscilloscopeChannel::*flag)() const) noexcept {
    return withChannel(handle, ch, uint8_t{0},
                       [=](const OscilloscopeChannel& channel) -> uint8_t { return (channel.*flag)(); });
}

template <class T>
T channelValue(uint32_t handle, uint32_t ch, T (OscilloscopeChannel::*value)() const) noexcept {
    return withChannel(handle, ch, T{0}, [=](const OscilloscopeChannel& channel) { return (channel.*value)(); });
}

// The index of a mask with exactly one bit set below bound; otherwise INVALID_VALUE and nothing.
inline std::optional<uint32_t> maskIndex(uint64_t mask, uint32_t bound) noexcept {
    return enumIndexFromMask(mask, (uint64_t{1} << bound) - 1);
}

// A measure mode mask that names a listed mode.
std::optional<uint32_t> listedMeasureMode(const Oscilloscope& scope, uint64_t mask) noexcept;

// The single-bit form of an enumeration index.
template <class Mask>
Mask indexMask(uint32_t index) noexcept {
    return index < sizeof(Mask) * 8 ? Mask{1} << index : Mask{0};
}

// The enumeration setters: a bad mask or a request not taken is INVALID_VALUE; either way the value
// in effect comes back as its mask.
template <class Mask, class Get, class Set>
Mask setEnumeration(uint64_t mask, uint32_t bound, Get&& get, Set&& set) {
    if (const auto index = maskIndex(mask, bound)) {
        set(*index);
        if (get() != *index)
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    }
    return indexMask<Mask>(get());
}

// Per-channel flags from a caller's array. A null array with a count would be read past nothing:
// INVALID_VALUE and no flags.
std::optional<std::vector<bool>> channelFlags(uint32_t channelCount, const uint8_t* array, uint32_t count);

// Verifications whose every difference is a modification, none a clip.
template <class T>
T reportModified(T request, T taken) noexcept {
    if (taken != request)
        setLastStatus(MARLIX_STATUS_VALUE_MODIFIED);  // an infinite request too, which no bound holds
    return taken;
}

// NOT_SUPPORTED and false when the condition does not hold.
inline bool supported(bool condition) noexcept {
    if (!condition)
        setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return condition;
}

// INVALID_VALUE and false when the condition does not hold.
inline bool valid(bool condition) noexcept {
    if (!condition)
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return condition;
}

}  // namespace Marlix::Api
