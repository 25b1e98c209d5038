// A generator's state, signal type, modes, amplitude ranges and output through its handle.
#include <algorithm>
#include <cstdint>

#include "api/copyout.h"
#include "api/devicelistlookup.h"
#include "api/generatorcall.h"
#include "base/numberutils.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::Generator;

// The generator keeps its mode as an index, while callers see one bit: index 1 becomes 1u << 1 =
// 2. kFrequencyModeNone has to be caught before the shift and becomes 0, a mask with no mode in
// it.
uint32_t frequencyModeMask(const Generator& generator) {
    const uint32_t mode = generator.getFrequencyMode();
    return mode == Marlix::kFrequencyModeNone ? 0 : 1u << mode;
}

// The shift starts from a 64-bit one because mode masks are 64 bits wide; shifting a 32-bit one by
// 32 or more is undefined. Index 3 gives 8.
uint64_t modeMask(const Generator& generator) {
    return uint64_t{1} << generator.getMode();
}

// Why a start or stop was refused.
uint8_t reportRefusal(const Generator& generator, bool waitsForTrigger) {
    // The order decides which reason wins: a generator that cannot be controlled reports that,
    // even if it also lacks an enabled trigger.
    if (!generator.isControllable())
        setLastStatus(MARLIX_STATUS_NOT_CONTROLLABLE);
    else if (waitsForTrigger)
        setLastStatus(MARLIX_STATUS_NO_TRIGGER_ENABLED);
    else
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
    // The 0 is the caller's own failure result, so GenStart and GenStop can return this call
    // directly.
    return 0;
}

// Null with NOT_SUPPORTED for a generator without amplitude ranges.
const std::vector<double>* amplitudeRanges(const Generator& generator) {
    // A null list and an empty one both mean no ranges. The list is not copied, so callers use the
    // pointer only while they are inside the handle's call.
    const std::vector<double>* ranges = generator.getAmplitudeRanges();
    return supportedHere(ranges != nullptr && !ranges->empty()) ? ranges : nullptr;
}

// Auto ranging needs ranges to choose between, so a single range, which amplitudeRanges accepts,
// is NOT_SUPPORTED here.
bool hasAutoRanging(const Generator& generator) {
    const std::vector<double>* ranges = generator.getAmplitudeRanges();
    return supportedHere(ranges != nullptr && ranges->size() >= 2);
}

}  // namespace

extern "C" {

MARLIX_API uint8_t GenIsControllable(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t { return g.isControllable(); });
}

MARLIX_API uint8_t GenIsRunning(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t { return g.isRunning(); });
}

MARLIX_API uint32_t GenGetStatus(uint32_t handle) {
    return withGenerator(handle, 0u, [](Generator& g) {
        const uint32_t status = reportKnown(g.getStatus());
        // Checked after reportKnown, so NOT_CONTROLLABLE is the status that stays. The value
        // itself is still returned.
        if (status == 4 && !g.isControllable())
            setLastStatus(MARLIX_STATUS_NOT_CONTROLLABLE);
        return status;
    });
}

MARLIX_API uint8_t GenStart(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t {
        // The trigger state is looked at only once the start has failed. It explains the refusal
        // and does not prevent the attempt.
        if (g.start())
            return 1;
        const bool waitsForTrigger =
            Marlix::Common::hasBit(Marlix::kModesNeedingTrigger, g.getMode()) && !g.hasEnabledTriggerInput();
        return reportRefusal(g, waitsForTrigger);
    });
}

MARLIX_API uint8_t GenStop(uint32_t handle) {
    // The || skips reportRefusal when the stop succeeds, leaving the status alone and giving 1. A
    // stop waits for no trigger, hence the false.
    return withGenerator(handle, uint8_t{0},
                         [](Generator& g) -> uint8_t { return g.stop() || reportRefusal(g, false); });
}

MARLIX_API uint8_t GenGetOutputOn(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t { return g.getOutputOn(); });
}

MARLIX_API uint8_t GenSetOutputOn(uint32_t handle, uint8_t on) {
    return withGenerator(handle, uint8_t{0}, [on](Generator& g) {
        // Any nonzero byte means on. The answer is the state read back after the set, so a refused
        // request returns the old state.
        return setFlag(g, on != 0, &Generator::getOutputOn, &Generator::setOutputOn,
                       MARLIX_STATUS_UNSUCCESSFUL);
    });
}

MARLIX_API uint8_t GenHasOutputInvert(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t { return g.hasOutputInvert(); });
}

MARLIX_API uint8_t GenGetOutputInvert(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t {
        // The getter is not called where inverting is unsupported. A 0 then comes with
        // NOT_SUPPORTED, which tells it apart from a plain "not inverted".
        return supportedHere(g.hasOutputInvert()) && g.getOutputInvert();
    });
}

MARLIX_API uint8_t GenSetOutputInvert(uint32_t handle, uint8_t invert) {
    return withGenerator(handle, uint8_t{0}, [invert](Generator& g) -> uint8_t {
        if (!supportedHere(g.hasOutputInvert()))
            return 0;
        return setFlag(g, invert != 0, &Generator::getOutputInvert, &Generator::setOutputInvert,
                       MARLIX_STATUS_UNSUCCESSFUL);
    });
}

MARLIX_API uint32_t GenGetSignalTypes(uint32_t handle) {
    return withGenerator(handle, 0u, [](Generator& g) { return g.getSignalTypes(); });
}

MARLIX_API uint32_t GenGetSignalType(uint32_t handle) {
    // The index of the current type as a single bit, the same form GenSetSignalType takes.
    return withGenerator(handle, 0u, [](Generator& g) { return 1u << g.getSignalType(); });
}

MARLIX_API uint32_t GenSetSignalType(uint32_t handle, uint32_t signalType) {
    return withGenerator(handle, 0u, [signalType](Generator& g) {
        // The mask is checked before control, so a bad mask gives INVALID_VALUE on a generator
        // that cannot be controlled too, and setSignalType is reached only when both checks pass.
        if (const auto type = signalTypeArgument(g, signalType)) {
            if (!g.isControllable())
                setLastStatus(MARLIX_STATUS_NOT_CONTROLLABLE);
            else
                g.setSignalType(*type);
        }
        // Read again on every path, so a refused request answers the type still in effect.
        return 1u << g.getSignalType();
    });
}

MARLIX_API uint32_t GenGetFrequencyModes(uint32_t handle) {
    return withGenerator(handle, 0u, [](Generator& g) { return reportKnown(g.getFrequencyModes()); });
}

MARLIX_API uint32_t GenGetFrequencyModesEx(uint32_t handle, uint32_t signalType) {
    return withGenerator(handle, 0u, [signalType](Generator& g) -> uint32_t {
        const auto type = signalTypeArgument(g, signalType);
        // A 0 has two meanings: a refused type, with the status set, or a type that has no
        // frequency modes.
        return type ? g.getFrequencyModesFor(*type) : 0;
    });
}

MARLIX_API uint32_t GenGetFrequencyMode(uint32_t handle) {
    return withGenerator(handle, 0u, [](Generator& g) { return reportKnown(frequencyModeMask(g)); });
}

MARLIX_API uint32_t GenSetFrequencyMode(uint32_t handle, uint32_t frequencyMode) {
    return withGenerator(handle, 0u, [frequencyMode](Generator& g) -> uint32_t {
        // The mask is checked against all frequency modes there are, not those of this generator;
        // a count of 2 would allow bits 0 and 1, a mask of 3. A mode the generator does not take
        // shows up in the read-back below.
        const auto mode = enumIndexFromMask(frequencyMode, (1u << Marlix::kFrequencyModeCount) - 1);
        if (!mode || !supportedHere(g.getFrequencyModes() != 0))
            return frequencyModeMask(g);
        // Asking for the mode already in effect succeeds without a set, even while the generator
        // refuses changes.
        if (g.getFrequencyMode() != *mode) {
            g.setFrequencyMode(*mode);
            if (g.getFrequencyMode() != *mode)
                setLastStatus(g.isControllable() ? MARLIX_STATUS_INVALID_VALUE
                                                 : MARLIX_STATUS_NOT_CONTROLLABLE);
        }
        return frequencyModeMask(g);
    });
}

MARLIX_API uint64_t GenGetModes(uint32_t handle) {
    return withGenerator(handle, uint64_t{0}, [](Generator& g) { return g.getModes(); });
}

MARLIX_API uint64_t GenGetModesEx(uint32_t handle, uint32_t signalType, uint32_t frequencyMode) {
    return withGenerator(handle, uint64_t{0}, [=](Generator& g) -> uint64_t {
        const auto type = signalTypeArgument(g, signalType);
        if (!type)
            return 0;
        // With true, a type without frequency modes ignores the caller's mask and is looked up
        // with kFrequencyModeNone, so its modes can still be asked for.
        const auto mode = frequencyModeArgument(g, *type, frequencyMode, true);
        return mode ? g.getModesFor(*type, *mode) : 0;
    });
}

MARLIX_API uint64_t GenGetModesNative(uint32_t handle) {
    return withGenerator(handle, uint64_t{0}, [](Generator& g) { return g.getModesNative(); });
}

MARLIX_API uint64_t GenGetMode(uint32_t handle) {
    return withGenerator(handle, uint64_t{0}, [](Generator& g) { return modeMask(g); });
}

MARLIX_API uint64_t GenSetMode(uint32_t handle, uint64_t generatorMode) {
    return withGenerator(handle, uint64_t{0}, [generatorMode](Generator& g) -> uint64_t {
        const auto mode = enumIndexFromMask(generatorMode, (uint64_t{1} << Marlix::kGeneratorModeCount) - 1);
        // A bad mask answers the mode in effect, whereas a generator without modes answers 0,
        // since it has no mode to name.
        if (!mode)
            return modeMask(g);
        if (!supportedHere(g.getModes() != 0))
            return 0;
        g.setMode(*mode);
        // Whether the mode was taken is judged only by reading it back.
        if (g.getMode() != *mode)
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return modeMask(g);
    });
}

MARLIX_API uint8_t GenGetAmplitudeAutoRanging(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t {
        return hasAutoRanging(g) && g.getAmplitudeAutoRanging();
    });
}

MARLIX_API uint8_t GenSetAmplitudeAutoRanging(uint32_t handle, uint8_t autoRanging) {
    return withGenerator(handle, uint8_t{0}, [autoRanging](Generator& g) -> uint8_t {
        if (!hasAutoRanging(g))
            return 0;
        // A flag that does not change on a controllable generator is reported as NOT_SUPPORTED,
        // where the output flags report UNSUCCESSFUL.
        return setFlag(g, autoRanging != 0, &Generator::getAmplitudeAutoRanging,
                       &Generator::setAmplitudeAutoRanging, MARLIX_STATUS_NOT_SUPPORTED);
    });
}

MARLIX_API uint32_t GenGetAmplitudeRanges(uint32_t handle, double* ranges, uint32_t count) {
    return withGenerator(handle, 0u, [=](Generator& g) -> uint32_t {
        const std::vector<double>* list = amplitudeRanges(g);
        // Without ranges the caller's buffer is not touched and the count is 0, with NOT_SUPPORTED
        // already set.
        return list != nullptr ? copyDoublesOut(*list, ranges, count) : 0;
    });
}

MARLIX_API double GenGetAmplitudeRange(uint32_t handle) {
    return withGenerator(handle, 0.0, [](Generator& g) {
        return amplitudeRanges(g) != nullptr ? g.getAmplitudeRange() : 0.0;
    });
}

MARLIX_API double GenSetAmplitudeRange(uint32_t handle, double range) {
    return withGenerator(handle, 0.0, [range](Generator& g) {
        const std::vector<double>* list = amplitudeRanges(g);
        if (list == nullptr)
            return 0.0;
        // A refused number leaves the range alone and answers the one in effect.
        if (!acceptPositive(range))
            return g.getAmplitudeRange();
        // Tested before the set, so the request never reaches a generator that refuses changes.
        if (!g.isControllable()) {
            setLastStatus(MARLIX_STATUS_NOT_CONTROLLABLE);
            return g.getAmplitudeRange();
        }
        g.setAmplitudeRange(range);
        // The generator may settle on another range than the one asked for, and reportTaken
        // compares the two against 0 and the largest range. The list's order is not relied on: 20,
        // 2, 0.2 also gives 20. max_element needs a list that is not empty, which amplitudeRanges
        // has ensured.
        return reportTaken(range, g.getAmplitudeRange(), 0.0, *std::max_element(list->begin(), list->end()));
    });
}

MARLIX_API uint32_t GenGetConnectorType(uint32_t handle) {
    return withGenerator(handle, 0u,
                         [](Generator& g) { return reportKnown(connectorTypeMask(g.getConnectorType())); });
}

MARLIX_API uint8_t GenIsDifferential(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t { return g.isDifferential(); });
}

MARLIX_API double GenGetImpedance(uint32_t handle) {
    return withGenerator(handle, 0.0, [](Generator& g) {
        const double impedance = g.getImpedance();
        // Called only for the status it sets; the result is dropped and an impedance of 0 or less
        // is still returned as it is.
        supportedHere(impedance > 0);
        return impedance;
    });
}

MARLIX_API uint8_t GenGetResolution(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) { return reportKnown(g.getResolution()); });
}

MARLIX_API double GenGetOutputValueMin(uint32_t handle) {
    return withGenerator(handle, 0.0, [](Generator& g) { return g.getOutputValueMin(); });
}

MARLIX_API double GenGetOutputValueMax(uint32_t handle) {
    return withGenerator(handle, 0.0, [](Generator& g) { return g.getOutputValueMax(); });
}

MARLIX_API void GenGetOutputValueMinMax(uint32_t handle, double* minimum, double* maximum) {
    withGenerator(handle, [=](Generator& g) {
        // Each limit is written on its own, so a caller who wants just one passes null for the
        // other.
        writeUnlessNull(minimum, g.getOutputValueMin());
        writeUnlessNull(maximum, g.getOutputValueMax());
    });
}

}  // extern "C"
