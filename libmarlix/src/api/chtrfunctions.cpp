// An oscilloscope channel's trigger: availability, enable, kind, level mode and condition.
#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

bool hasTrigger(const OscilloscopeChannel& channel) noexcept {
    return supported(channel.hasTrigger());
}

// Guards the getter and the setter of the condition. An empty condition mask counts as unsupported
// here, even though the channel has a trigger.
bool hasConditions(const OscilloscopeChannel& channel) noexcept {
    // The order matters: the conditions are asked for only once the channel is known to have a
    // trigger.
    return hasTrigger(channel) && supported(channel.getTriggerConditions() != 0);
}

// A trigger getter: NOT_SUPPORTED and 0 without a trigger.
template <class Result, class Get>
Result triggerGet(uint32_t handle, uint32_t ch, Get&& get) noexcept {
    return withChannel(handle, ch, Result{0}, [&](const OscilloscopeChannel& channel) -> Result {
        // The cast brings the getter's own type to the interface's, for example a flag to a byte,
        // and gives both branches the same type.
        return hasTrigger(channel) ? static_cast<Result>(get(channel)) : Result{0};
    });
}

// The trigger's enumeration setters, once the trigger offers the choice at all.
template <class Mask>
Mask setTriggerChoice(uint32_t handle, uint32_t ch, uint64_t mask, uint32_t bound,
                      bool (*offered)(const OscilloscopeChannel&), uint32_t (OscilloscopeChannel::*get)() const,
                      void (OscilloscopeChannel::*set)(uint32_t)) noexcept {
    return withChannel(handle, ch, Mask{0}, [&](OscilloscopeChannel& channel) -> Mask {
        // The kind and the level mode pass hasTrigger here, the condition passes hasConditions.
        // Either one reports the reason itself through supported(), so only 0 is left to return.
        if (!offered(channel))
            return 0;
        // The channel stores the choice as an index while the caller passes a mask, so the two
        // callbacks work in indexes. Mask sets the width: 64 bits for kinds, 32 for level modes
        // and conditions.
        return setEnumeration<Mask>(
            mask, bound, [&] { return (channel.*get)(); }, [&](uint32_t index) { (channel.*set)(index); });
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;
using Marlix::OscilloscopeChannel;

MARLIX_API uint8_t ScpChHasTrigger(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::hasTrigger);
}

MARLIX_API uint8_t ScpChHasTriggerEx(uint32_t handle, uint16_t ch, uint32_t measureMode) {
    return withChannel(handle, ch, uint8_t{0}, [=](const OscilloscopeChannel& channel) -> uint8_t {
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        // The mode is an optional and must be tested before it is read. The answer concerns the
        // given measure mode, which need not be the one in use.
        return mode && channel.hasTriggerFor(*mode);
    });
}

MARLIX_API uint8_t ScpChTrIsAvailable(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::isTriggerAvailable);
}

// The instrument decides availability from the channel enables; the trigger enables are checked
// only as buffer arguments.
MARLIX_API uint8_t ScpChTrIsAvailableEx(uint32_t handle, uint16_t ch, uint32_t measureMode, double sampleFrequency,
                                        uint8_t resolution, const uint8_t* channelEnables,
                                        const uint8_t* channelTriggerEnables, uint16_t count) {
    return withScopeChannel(
        handle, ch, uint8_t{0}, [=](const Oscilloscope& scope, const OscilloscopeChannel& channel) -> uint8_t {
            const auto mode = maskIndex(measureMode, kMeasureModeBound);
            // A null trigger enable array passes only with a count of 0, while a given array
            // passes with any count. Its elements are not read. The mode is tested first, so a
            // mode that fails ends the call before the arrays are looked at.
            if (!mode || !valid(channelTriggerEnables != nullptr || count == 0))
                return 0;
            // The flags are built for the oscilloscope's own channel count, which is why this call
            // needs the scope besides the channel. The result may be empty and is tested before it
            // is dereferenced below.
            const auto enables = channelFlags(scope.getChannelCount(), channelEnables, count);
            return enables && channel.isTriggerAvailableFor(*mode, sampleFrequency, resolution, *enables);
        });
}

MARLIX_API uint8_t ScpChTrIsTriggered(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::isTriggered);
}

MARLIX_API uint8_t ScpChTrGetEnabled(uint32_t handle, uint16_t ch) {
    return triggerGet<uint8_t>(handle, ch, [](const OscilloscopeChannel& channel) { return channel.getTriggerEnabled(); });
}

MARLIX_API uint8_t ScpChTrSetEnabled(uint32_t handle, uint16_t ch, uint8_t enabled) {
    return withChannel(handle, ch, uint8_t{0}, [=](OscilloscopeChannel& channel) -> uint8_t {
        if (!hasTrigger(channel))
            return 0;
        // Only switching on needs an available trigger. Switching off skips this test, so a
        // trigger that has become unavailable can still be disabled.
        if (enabled != 0 && !channel.isTriggerAvailable()) {
            setLastStatus(MARLIX_STATUS_NOT_AVAILABLE);
            return 0;
        }
        channel.setTriggerEnabled(enabled != 0);
        // Returns the state the channel holds after the call, not the argument, so any non-zero
        // argument is answered with the channel's own flag.
        return channel.getTriggerEnabled();
    });
}

// The channel already keeps the kinds as a mask, so they pass through unconverted, unlike the
// single kind below, which is stored as an index.
MARLIX_API uint64_t ScpChTrGetKinds(uint32_t handle, uint16_t ch) {
    return triggerGet<uint64_t>(handle, ch, [](const OscilloscopeChannel& channel) { return channel.getTriggerKinds(); });
}

// Asks about a given measure mode and so does not test hasTrigger, which takes no mode. An empty
// kind mask for that mode is what counts as unsupported.
MARLIX_API uint64_t ScpChTrGetKindsEx(uint32_t handle, uint16_t ch, uint32_t measureMode) {
    return withChannel(handle, ch, uint64_t{0}, [=](const OscilloscopeChannel& channel) -> uint64_t {
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        if (!mode)
            return 0;
        const uint64_t kinds = channel.getTriggerKindsFor(*mode);
        // Called only for the status it leaves. The boolean result is dropped because kinds is
        // already 0 in the failing case.
        supported(kinds != 0);
        return kinds;
    });
}

// The stored kind is an index, and indexMask turns it into the same form as the mask of kinds, so
// a caller can compare the two directly.
MARLIX_API uint64_t ScpChTrGetKind(uint32_t handle, uint16_t ch) {
    return triggerGet<uint64_t>(
        handle, ch, [](const OscilloscopeChannel& channel) { return indexMask<uint64_t>(channel.getTriggerKind()); });
}

// Takes and returns masks. The bound limits which kinds are accepted, and hasTrigger is the only
// precondition checked before the choice is made.
MARLIX_API uint64_t ScpChTrSetKind(uint32_t handle, uint16_t ch, uint64_t kind) {
    return setTriggerChoice<uint64_t>(handle, ch, kind, kTriggerKindBound, hasTrigger,
                                      &OscilloscopeChannel::getTriggerKind, &OscilloscopeChannel::setTriggerKind);
}

MARLIX_API uint32_t ScpChTrGetLevelModes(uint32_t handle, uint16_t ch) {
    return triggerGet<uint32_t>(handle, ch,
                                [](const OscilloscopeChannel& channel) { return channel.getTriggerLevelModes(); });
}

MARLIX_API uint32_t ScpChTrGetLevelMode(uint32_t handle, uint16_t ch) {
    return triggerGet<uint32_t>(handle, ch, [](const OscilloscopeChannel& channel) {
        return indexMask<uint32_t>(channel.getTriggerLevelMode());
    });
}

MARLIX_API uint32_t ScpChTrSetLevelMode(uint32_t handle, uint16_t ch, uint32_t mode) {
    return setTriggerChoice<uint32_t>(handle, ch, mode, kLevelModeBound, hasTrigger,
                                      &OscilloscopeChannel::getTriggerLevelMode,
                                      &OscilloscopeChannel::setTriggerLevelMode);
}

// A kind without conditions has none to report, which is no failure.
MARLIX_API uint32_t ScpChTrGetConditions(uint32_t handle, uint16_t ch) {
    return triggerGet<uint32_t>(handle, ch,
                                [](const OscilloscopeChannel& channel) { return channel.getTriggerConditions(); });
}

MARLIX_API uint32_t ScpChTrGetConditionsEx(uint32_t handle, uint16_t ch, uint32_t measureMode, uint64_t kind) {
    return withChannel(handle, ch, 0u, [=](const OscilloscopeChannel& channel) -> uint32_t {
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        // The kind is decoded only after a valid mode. A kindIndex with a value therefore implies
        // a mode with a value, and the single test below covers both dereferences.
        const auto kindIndex = mode ? maskIndex(kind, kTriggerKindBound) : std::nullopt;
        // The kind must be offered in that mode: with kinds 0b0101, a kind of 0b0010 leaves 0 and
        // is unsupported, while 0b0100 leaves 4 and passes. The test uses the caller's mask, the
        // call after it the index.
        if (!kindIndex || !supported((channel.getTriggerKindsFor(*mode) & kind) != 0))
            return 0;
        return channel.getTriggerConditionsFor(*mode, *kindIndex);
    });
}

// Stricter than the mask of conditions above: without conditions there is no current one to name,
// so this reports the lack through supported() instead of returning a plain 0.
MARLIX_API uint32_t ScpChTrGetCondition(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, 0u, [](const OscilloscopeChannel& channel) -> uint32_t {
        return hasConditions(channel) ? indexMask<uint32_t>(channel.getTriggerCondition()) : 0;
    });
}

// Passes hasConditions where the kind and level mode setters pass hasTrigger, so a trigger whose
// present kind has no conditions refuses the call before the mask is looked at.
MARLIX_API uint32_t ScpChTrSetCondition(uint32_t handle, uint16_t ch, uint32_t condition) {
    return setTriggerChoice<uint32_t>(handle, ch, condition, kConditionBound, hasConditions,
                                      &OscilloscopeChannel::getTriggerCondition,
                                      &OscilloscopeChannel::setTriggerCondition);
}

}  // extern "C"
