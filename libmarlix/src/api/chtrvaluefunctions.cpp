// An oscilloscope channel's trigger levels, hystereses and times, each addressed by index.
#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// One indexed family of trigger values.
struct TriggerValues {
    // The number of values the channel has at present. indexValid compares the index with it
    // before get or set is called.
    uint32_t (OscilloscopeChannel::*count)() const;
    double (OscilloscopeChannel::*get)(uint32_t) const;
    void (OscilloscopeChannel::*set)(uint32_t, double);
};

// Each table binds one family to the shared helpers below, so the exported functions differ only
// in the table they name.
constexpr TriggerValues kLevels{&OscilloscopeChannel::getTriggerLevelCount, &OscilloscopeChannel::getTriggerLevel,
                                &OscilloscopeChannel::setTriggerLevel};
constexpr TriggerValues kHystereses{&OscilloscopeChannel::getTriggerHysteresisCount,
                                    &OscilloscopeChannel::getTriggerHysteresis,
                                    &OscilloscopeChannel::setTriggerHysteresis};
// Times share countOf and valueOf with the other families, but go through setTime when stored,
// because their differences are reported under another rule.
constexpr TriggerValues kTimes{&OscilloscopeChannel::getTriggerTimeCount, &OscilloscopeChannel::getTriggerTime,
                               &OscilloscopeChannel::setTriggerTime};

// Kept apart from indexValid so that a count for assumed trigger settings can be checked too. With
// a count of 2, indexes 0 and 1 pass and 2 gives INVALID_INDEX; with a count of 0 every index is
// unsupported.
bool indexBelow(uint32_t index, uint32_t count) noexcept {
    if (!supported(count != 0))
        return false;
    if (index < count)
        return true;
    setLastStatus(MARLIX_STATUS_INVALID_INDEX);
    return false;
}

// NOT_SUPPORTED without a trigger or without values of the family, INVALID_INDEX past them.
bool indexValid(const OscilloscopeChannel& channel, const TriggerValues& values, uint32_t index) noexcept {
    // The count is read only after the trigger test, and both failures leave their own status, so
    // callers just return 0.
    return supported(channel.hasTrigger()) && indexBelow(index, (channel.*values.count)());
}

uint32_t countOf(uint32_t handle, uint32_t ch, const TriggerValues& values) {
    return withChannel(handle, ch, 0u, [&](const OscilloscopeChannel& channel) {
        // Only a missing trigger goes through supported(). A trigger with no values of this family
        // returns its count of 0 as an ordinary answer.
        return supported(channel.hasTrigger()) ? (channel.*values.count)() : 0u;
    });
}

double valueOf(uint32_t handle, uint32_t ch, const TriggerValues& values, uint32_t index) {
    return withChannel(handle, ch, 0.0, [&](const OscilloscopeChannel& channel) {
        return indexValid(channel, values, index) ? (channel.*values.get)(index) : 0.0;
    });
}

// Levels and hystereses are clamped to what the range spans: any difference is a clip.
double setClamped(uint32_t handle, uint32_t ch, const TriggerValues& values, uint32_t index, double request) {
    return withChannel(handle, ch, 0.0, [&](OscilloscopeChannel& channel) {
        if (!indexValid(channel, values, index))
            return 0.0;
        // Read before anything is written, since both a refused request and an unchanged one
        // answer with this value.
        const double current = (channel.*values.get)(index);
        // A request equal to the present value returns before the setter, so the channel is not
        // written again and no difference is reported.
        if (!acceptNumber(request) || request == current)
            return current;
        (channel.*values.set)(index, request);
        // The value is read back because the channel may have clamped it. The request fills both
        // limit arguments, as under AlwaysClipped the place of the difference does not matter.
        return reportTaken(request, (channel.*values.get)(index), request, request, DifferenceRule::AlwaysClipped);
    });
}

// Times are quantised by the instrument: any difference is a modification. The setter stores the
// result, the verification only reports it.
double setTime(uint32_t handle, uint32_t ch, uint32_t index, double request, bool store) {
    return withChannel(handle, ch, 0.0, [&](OscilloscopeChannel& channel) {
        if (!indexValid(channel, kTimes, index))
            return 0.0;
        // The request is tested before store is looked at, so setting and verifying refuse the
        // same times, and both then return the time in force.
        if (!acceptPositive(request))
            return channel.getTriggerTime(index);
        // Returns before the setter below, which is what keeps a verification from changing the
        // trigger.
        if (!store)
            return reportModified(request, channel.verifyTriggerTime(index, request));
        channel.setTriggerTime(index, request);
        // Reads the time back after storing, so the report compares the request with what the
        // instrument made of it.
        return reportModified(request, channel.getTriggerTime(index));
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::OscilloscopeChannel;

MARLIX_API uint32_t ScpChTrGetLevelCount(uint32_t handle, uint16_t ch) {
    return countOf(handle, ch, kLevels);
}
MARLIX_API double ScpChTrGetLevel(uint32_t handle, uint16_t ch, uint32_t index) {
    return valueOf(handle, ch, kLevels, index);
}
MARLIX_API double ScpChTrSetLevel(uint32_t handle, uint16_t ch, uint32_t index, double level) {
    return setClamped(handle, ch, kLevels, index, level);
}

MARLIX_API uint32_t ScpChTrGetHysteresisCount(uint32_t handle, uint16_t ch) {
    return countOf(handle, ch, kHystereses);
}
MARLIX_API double ScpChTrGetHysteresis(uint32_t handle, uint16_t ch, uint32_t index) {
    return valueOf(handle, ch, kHystereses, index);
}
MARLIX_API double ScpChTrSetHysteresis(uint32_t handle, uint16_t ch, uint32_t index, double hysteresis) {
    return setClamped(handle, ch, kHystereses, index, hysteresis);
}

MARLIX_API uint32_t ScpChTrGetTimeCount(uint32_t handle, uint16_t ch) {
    return countOf(handle, ch, kTimes);
}
MARLIX_API double ScpChTrGetTime(uint32_t handle, uint16_t ch, uint32_t index) {
    return valueOf(handle, ch, kTimes, index);
}
MARLIX_API double ScpChTrSetTime(uint32_t handle, uint16_t ch, uint32_t index, double time) {
    return setTime(handle, ch, index, time, true);
}
// Shares every check with the setter; the false argument alone turns the call into a question.
MARLIX_API double ScpChTrVerifyTime(uint32_t handle, uint16_t ch, uint32_t index, double time) {
    return setTime(handle, ch, index, time, false);
}

// Verifies a time against the measure mode, sample frequency, kind and condition given by the
// caller, not those the channel has now.
MARLIX_API double ScpChTrVerifyTimeEx2(uint32_t handle, uint16_t ch, uint32_t index, double time, uint32_t measureMode,
                                       double sampleFrequency, uint64_t kind, uint32_t condition) {
    return withChannel(handle, ch, 0.0, [=](const OscilloscopeChannel& channel) {
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        const auto kindIndex = mode ? maskIndex(kind, kTriggerKindBound) : std::nullopt;
        // Each mask is decoded only if the one before it was valid. A conditionIndex with a value
        // thus vouches for mode and kindIndex as well, and one test suffices before all three are
        // dereferenced.
        const auto conditionIndex = kindIndex ? maskIndex(condition, kConditionBound) : std::nullopt;
        // The index is held against the number of times the given combination has, which can
        // differ from the channel's present count. That is why indexBelow is called directly and
        // not indexValid.
        if (!conditionIndex ||
            !indexBelow(index, channel.getTriggerTimeCountFor(*mode, *kindIndex, *conditionIndex)))
            return 0.0;
        if (!acceptPositive(time))
            return channel.getTriggerTime(index);
        // Nothing is stored: the instrument's answer for the given settings is only compared with
        // the request.
        return reportModified(time, channel.verifyTriggerTimeFor(index, time, *mode, sampleFrequency, *kindIndex,
                                                                 *conditionIndex));
    });
}

}  // extern "C"
