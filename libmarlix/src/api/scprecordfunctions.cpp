// Record length, sample frequency, segments and pre-samples.
#include "api/scopecall.h"
#include "base/numberutils.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// A sample frequency verification: 0 means the mode could not take any.
double reportVerifiedFrequency(double request, double taken) noexcept {
    // This has to precede reportModified, which would present the 0 as a frequency that differs
    // from the request. A request of 1000000 taken as 0 is thus INVALID_VALUE, while one taken as
    // 999000 is passed on as modified.
    if (taken == 0) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return taken;
    }
    return reportModified(request, taken);
}

// Set and verify calls share this, so both judge a count against the same range, from 1 to the
// maximum that applies.
uint32_t reportSegmentCount(uint32_t request, uint32_t taken, uint32_t maximum) noexcept {
    return reportTaken(request, taken, 1u, maximum);
}

// A single segment is an undivided record, so a maximum of 0 or 1 means no segments and 2 is the
// first that counts. Some callers use the result as a gate, ScpGetSegmentCount only its status.
bool hasSegments(uint32_t maximum) noexcept {
    return supported(maximum >= 2);
}

// Auto resolution off needs no support of the instrument.
bool autoResolutionAllowed(const Oscilloscope& scope, uint32_t mode) noexcept {
    // The mode is an index here, not a mask. Off is tested first, so it passes even where the
    // oscilloscope lists no modes.
    return valid(mode == kAutoResolutionOff || Common::hasBit(scope.getAutoResolutionModes(), mode));
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;

MARLIX_API uint64_t ScpGetRecordLengthMax(uint32_t handle) {
    return withScope(handle, uint64_t{0}, [](const Oscilloscope& scope) { return scope.getRecordLengthMax(); });
}

// The resolution does not bound the record length.
MARLIX_API uint64_t ScpGetRecordLengthMaxEx(uint32_t handle, uint32_t measureMode, uint8_t /*resolution*/) {
    return withScope(handle, uint64_t{0}, [=](const Oscilloscope& scope) -> uint64_t {
        // Only the form of the mask is checked, without asking whether this oscilloscope lists the
        // mode; the verify call for record lengths uses the stricter listedMeasureMode.
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        return mode ? scope.getRecordLengthMaxFor(*mode) : 0;
    });
}

MARLIX_API uint64_t ScpGetRecordLength(uint32_t handle) {
    return withScope(handle, uint64_t{0}, [](const Oscilloscope& scope) { return scope.getRecordLength(); });
}

MARLIX_API uint64_t ScpSetRecordLength(uint32_t handle, uint64_t length) {
    return withScope(handle, uint64_t{0}, [=](Oscilloscope& scope) {
        // A refused set answers with the length still in effect. The verify calls answer 0
        // instead, as they have no setting of their own to return.
        if (!valid(length != 0))
            return scope.getRecordLength();
        scope.setRecordLength(length);
        // The length is read back because the oscilloscope may take another one than was asked.
        // The maximum is read after the set too, so both belong to the same state.
        return reportTaken(length, scope.getRecordLength(), uint64_t{1}, scope.getRecordLengthMax());
    });
}

MARLIX_API uint64_t ScpVerifyRecordLength(uint32_t handle, uint64_t length) {
    return withScope(handle, uint64_t{0}, [=](const Oscilloscope& scope) -> uint64_t {
        if (!valid(length != 0))
            return 0;
        // The range is the same as in ScpSetRecordLength, but the oscilloscope is const here and
        // keeps its length.
        return reportTaken(length, scope.verifyRecordLength(length), uint64_t{1}, scope.getRecordLengthMax());
    });
}

MARLIX_API uint64_t ScpVerifyRecordLengthEx(uint32_t handle, uint64_t length, uint32_t measureMode,
                                            uint8_t resolution, const uint8_t* channelEnables,
                                            uint16_t channelCount) {
    return withScope(handle, uint64_t{0}, [=](const Oscilloscope& scope) -> uint64_t {
        // The checks run in order of mode, length and channel flags, and the first that fails ends
        // the call, so one refusal does not overwrite the status of another.
        const auto mode = listedMeasureMode(scope, measureMode);
        if (!mode || !valid(length != 0))
            return 0;
        // The flags are matched against the real channel count and come back empty when they
        // cannot be used, which has to be tested before the dereference below.
        const auto enables = channelFlags(scope.getChannelCount(), channelEnables, channelCount);
        if (!enables)
            return 0;
        // The limit is that of the mode asked about, not of the mode now set. Using the current
        // maximum would judge the length by the wrong range.
        return reportTaken(length, scope.verifyRecordLengthFor(length, *mode, resolution, *enables), uint64_t{1},
                           scope.getRecordLengthMaxFor(*mode));
    });
}

MARLIX_API double ScpGetSampleFrequencyMax(uint32_t handle) {
    return withScope(handle, 0.0, [](const Oscilloscope& scope) { return scope.getSampleFrequencyMax(); });
}

MARLIX_API double ScpGetSampleFrequency(uint32_t handle) {
    return withScope(handle, 0.0, [](const Oscilloscope& scope) { return scope.getSampleFrequency(); });
}

MARLIX_API double ScpSetSampleFrequency(uint32_t handle, double frequency) {
    return withScope(handle, 0.0, [=](Oscilloscope& scope) {
        // A frequency that is not positive leaves the setting alone, and the current frequency is
        // returned.
        if (!acceptPositive(frequency))
            return scope.getSampleFrequency();
        scope.setSampleFrequency(frequency);
        // The set call knows its range and can pass it on. The verify calls below give no range,
        // and report a 0 as invalid and other differences as modified.
        return reportTaken(frequency, scope.getSampleFrequency(), 0.0, scope.getSampleFrequencyMax());
    });
}

MARLIX_API double ScpVerifySampleFrequency(uint32_t handle, double frequency) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        if (!acceptPositive(frequency))
            return 0.0;
        // Nothing is set, so the answer holds for the present mode, resolution and channels only
        // as long as these stay the same.
        return reportVerifiedFrequency(frequency, scope.verifySampleFrequency(frequency));
    });
}

MARLIX_API double ScpVerifySampleFrequencyEx(uint32_t handle, double frequency, uint32_t measureMode,
                                             uint8_t resolution, const uint8_t* channelEnables,
                                             uint16_t channelCount) {
    return withScope(handle, 0.0, [=](const Oscilloscope& scope) {
        const auto mode = listedMeasureMode(scope, measureMode);
        // The mode is tested first, so for a bad mode and a bad frequency together the status is
        // that of the mode.
        if (!mode || !acceptPositive(frequency))
            return 0.0;
        const auto enables = channelFlags(scope.getChannelCount(), channelEnables, channelCount);
        if (!enables)
            return 0.0;
        return reportVerifiedFrequency(frequency, scope.verifySampleFrequencyFor(frequency, *mode, resolution, *enables));
    });
}

MARLIX_API void ScpVerifySampleFrequenciesEx(uint32_t handle, double* frequencies, uint32_t frequencyCount,
                                             uint32_t measureMode, uint32_t autoResolutionMode, uint8_t resolution,
                                             const uint8_t* channelEnables, uint16_t channelCount) {
    // There is no return value to fall back on, so this uses withObjectOf. A caller can tell a
    // refusal from the status alone, and the array is then left as it was.
    withObjectOf<Oscilloscope>(handle, [=](const Oscilloscope& scope) {
        const auto mode = listedMeasureMode(scope, measureMode);
        // The second mask is looked at only when the first was accepted, so that the status of a
        // bad measure mode survives.
        const auto autoMode = mode ? maskIndex(autoResolutionMode, kAutoResolutionBound) : std::nullopt;
        // The missing mode is tested first because the next test dereferences it. A null array is
        // accepted when frequencyCount is 0.
        if (!autoMode || !autoResolutionAllowed(scope, *autoMode) || !valid(frequencies != nullptr || frequencyCount == 0))
            return;
        const auto enables = channelFlags(scope.getChannelCount(), channelEnables, channelCount);
        // The flags are checked even with no frequencies, so bad ones are still reported. The
        // caller's array itself is handed over, and the verified values take the place of the
        // requests.
        if (enables && frequencyCount != 0)
            scope.verifySampleFrequenciesFor(frequencies, frequencyCount, *mode, *autoMode, resolution, *enables);
    });
}

MARLIX_API uint32_t ScpGetSegmentCountMax(uint32_t handle) {
    return withScope(handle, 0u, [](const Oscilloscope& scope) {
        const uint32_t maximum = scope.getSegmentCountMax();
        // Called for its status alone. The maximum is returned either way, so an unsupported
        // instrument gives 0 together with NOT_SUPPORTED.
        supported(maximum != 0);
        return maximum;
    });
}

MARLIX_API uint32_t ScpGetSegmentCountMaxEx(uint32_t handle, uint32_t measureMode) {
    return withScope(handle, 0u, [=](const Oscilloscope& scope) {
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        // A bad mask ends here with 0 and its own status. Going on would put the support test
        // below in its place.
        if (!mode)
            return 0u;
        const uint32_t maximum = scope.getSegmentCountMaxFor(*mode);
        supported(maximum != 0);
        return maximum;
    });
}

// The count comes back even where segments are not supported.
MARLIX_API uint32_t ScpGetSegmentCount(uint32_t handle) {
    return withScope(handle, 0u, [](const Oscilloscope& scope) {
        // The result is dropped on purpose: the call only leaves the status, and the count is
        // returned below regardless.
        hasSegments(scope.getSegmentCountMax());
        return scope.getSegmentCount();
    });
}

MARLIX_API uint32_t ScpSetSegmentCount(uint32_t handle, uint32_t count) {
    return withScope(handle, 0u, [=](Oscilloscope& scope) {
        // Read up front, since it is the answer for each way out below: no segments, a count of 0,
        // or a count already set. The support test comes first, so asking for 1 where the maximum
        // is 1 is not supported, although the count would match.
        const uint32_t current = scope.getSegmentCount();
        if (!hasSegments(scope.getSegmentCountMax()) || !valid(count != 0) || count == current)
            return current;
        scope.setSegmentCount(count);
        // Count and maximum are both read after the set, so the report compares the request with
        // what is now in effect.
        return reportSegmentCount(count, scope.getSegmentCount(), scope.getSegmentCountMax());
    });
}

MARLIX_API uint32_t ScpVerifySegmentCount(uint32_t handle, uint32_t count) {
    return withScope(handle, 0u, [=](const Oscilloscope& scope) {
        // There is no shortcut for the current count as in the set call, so each acceptable
        // request is worked out by the oscilloscope.
        if (!hasSegments(scope.getSegmentCountMax()) || !valid(count != 0))
            return 0u;
        return reportSegmentCount(count, scope.verifySegmentCount(count), scope.getSegmentCountMax());
    });
}

MARLIX_API uint32_t ScpVerifySegmentCountEx2(uint32_t handle, uint32_t count, uint32_t measureMode,
                                             uint64_t recordLength, const uint8_t* channelEnables,
                                             uint16_t channelCount) {
    return withScope(handle, 0u, [=](const Oscilloscope& scope) {
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        // Segments are judged for the mode asked about, so a mode can be refused here while the
        // current one has segments. The order matters: the mode must be known before it is
        // dereferenced.
        if (!mode || !hasSegments(scope.getSegmentCountMaxFor(*mode)) || !valid(count != 0))
            return 0u;
        const auto enables = channelFlags(scope.getChannelCount(), channelEnables, channelCount);
        if (!enables)
            return 0u;
        // recordLength goes to the oscilloscope as given, since only the mode, the count and the
        // channel flags are checked here.
        return reportSegmentCount(count, scope.verifySegmentCountFor(count, *mode, recordLength, *enables),
                                  scope.getSegmentCountMaxFor(*mode));
    });
}

MARLIX_API double ScpGetPreSampleRatio(uint32_t handle) {
    return withScope(handle, 0.0, [](const Oscilloscope& scope) {
        // Pre-samples are those before the trigger, so without a trigger the ratio has no meaning
        // and 0 is returned.
        return supported(scope.hasTrigger()) ? scope.getPreSampleRatio() : 0.0;
    });
}

MARLIX_API double ScpSetPreSampleRatio(uint32_t handle, double ratio) {
    return withScope(handle, 0.0, [=](Oscilloscope& scope) {
        // The refusal gives 0 and not the stored ratio, the same answer as ScpGetPreSampleRatio
        // gives without a trigger.
        if (!supported(scope.hasTrigger()))
            return 0.0;
        scope.setPreSampleRatio(ratio);
        // The range is 0 to 1, but AlwaysInvalid applies: a request of 1.5 that ends up as 1 is
        // reported as invalid, not as clipped. The returned ratio is still the one in effect.
        return reportTaken(ratio, scope.getPreSampleRatio(), 0.0, 1.0, DifferenceRule::AlwaysInvalid);
    });
}

}  // extern "C"
