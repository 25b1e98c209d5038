// A generator's bursts through its handle: burst count, burst sample count and segment count.
#include <cstdint>
#include <optional>

#include "api/generatorcall.h"
#include "base/numberutils.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::Generator;

// One bit for each mode index below kGeneratorModeCount: a count of 5 would give 32 - 1 = 31, bits
// 0 to 4. The formula needs a count below 64, as a shift by 64 is undefined.
constexpr uint64_t kAllModes = (uint64_t{1} << Marlix::kGeneratorModeCount) - 1;

// A count that applies only in some modes, with limits per mode.
struct BurstCounter {
    // Member pointers let one set of helpers serve both counts. The first two have the same type,
    // so swapping them in a table below would still compile.
    uint64_t (Generator::*maxForMode)(uint32_t) const;  // 0 where the count does not apply
    uint64_t (Generator::*minForMode)(uint32_t) const;
    uint64_t (Generator::*get)() const;
    // Returns nothing, so what the generator took has to be read back through get.
    void (Generator::*set)(uint64_t);
};

constexpr BurstCounter kBurstCount{&Generator::getBurstCountMaxForMode, &Generator::getBurstCountMinForMode,
                                   &Generator::getBurstCount, &Generator::setBurstCount};
constexpr BurstCounter kBurstSampleCount{&Generator::getBurstSampleCountMaxForMode,
                                         &Generator::getBurstSampleCountMinForMode,
                                         &Generator::getBurstSampleCount, &Generator::setBurstSampleCount};

// A maximum of 0 marks a mode without this count. supportedHere passes the condition on and
// reports NOT_SUPPORTED when it is false.
bool counterApplies(const Generator& g, const BurstCounter& counter, uint32_t mode) {
    return supportedHere((g.*counter.maxForMode)(mode) != 0);
}

// read runs only once the count is known to apply in the current mode; otherwise the answer is 0
// with NOT_SUPPORTED, which tells it from a real value.
uint64_t getCounter(uint32_t handle, const BurstCounter& counter,
                    uint64_t (*read)(const Generator&, const BurstCounter&)) {
    return withGenerator(handle, uint64_t{0}, [&](Generator& g) {
        return counterApplies(g, counter, g.getMode()) ? read(g, counter) : 0;
    });
}

uint64_t counterValue(const Generator& g, const BurstCounter& c) {
    return (g.*c.get)();
}
uint64_t counterMin(const Generator& g, const BurstCounter& c) {
    return (g.*c.minForMode)(g.getMode());
}
uint64_t counterMax(const Generator& g, const BurstCounter& c) {
    return (g.*c.maxForMode)(g.getMode());
}

// 0 is refused rather than raised to the minimum, and callers must stop before handing it to the
// generator.
bool countGiven(uint64_t count) {
    if (count != 0)
        return true;
    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return false;
}

uint64_t setCounter(uint32_t handle, const BurstCounter& counter, uint64_t count) {
    return withGenerator(handle, uint64_t{0}, [&](Generator& g) -> uint64_t {
        // The mode is judged before the count: a 0 in a mode without this count gives
        // NOT_SUPPORTED, not INVALID_VALUE.
        if (!counterApplies(g, counter, g.getMode()))
            return 0;
        if (!countGiven(count))
            return (g.*counter.get)();
        (g.*counter.set)(count);
        // The value is read back after the set, so reportTaken gets the count now in force beside
        // the one asked for and the limits of the current mode.
        return reportTaken(count, (g.*counter.get)(), counterMin(g, counter), counterMax(g, counter));
    });
}

void getCounterLimitsForMode(uint32_t handle, const BurstCounter& counter, uint64_t modeMask,
                             uint64_t* minimum, uint64_t* maximum) {
    withGenerator(handle, [&](Generator& g) {
        // Only modes this generator has natively are accepted, whatever mode it is in now. On a
        // failure both outputs keep their old contents.
        const auto mode = enumIndexFromMask(modeMask, g.getModesNative() & kAllModes);
        if (!mode || !counterApplies(g, counter, *mode))
            return;
        writeUnlessNull(minimum, (g.*counter.minForMode)(*mode));
        writeUnlessNull(maximum, (g.*counter.maxForMode)(*mode));
    });
}

// Segments apply in the segment modes the current type and frequency mode allow.
bool segmentsApply(const Generator& g, uint32_t mode, uint32_t signalType, uint32_t frequencyMode) {
    // Here a minimum of 0 marks a mode without segments, where the counters above use the maximum.
    // A mode with segments still fails when the type and frequency mode rule it out.
    return supportedHere(g.getBurstSegmentCountMinForMode(mode) != 0 &&
                         Marlix::Common::hasBit(g.getModesFor(signalType, frequencyMode), mode));
}

bool segmentsApplyNow(const Generator& g) {
    return segmentsApply(g, g.getMode(), g.getSignalType(), g.getFrequencyMode());
}

// Built by segmentArguments after its checks, so users need not test it again. mode is a bit
// index, not the caller's mask, and frequency and dataLength are unchecked where the type does not
// use them.
struct SegmentSettings {
    uint32_t mode;
    uint32_t signalType;
    uint32_t frequencyMode;
    double frequency;
    uint64_t dataLength;
};

// The settings of the segment Ex functions, every failure INVALID_VALUE; then NOT_SUPPORTED where
// segments do not apply to them.
std::optional<SegmentSettings> segmentArguments(const Generator& g, uint64_t modeMask, uint32_t signalType,
                                                uint32_t frequencyMode, double frequency,
                                                uint64_t dataLength) {
    // Any known mode passes here; whether it fits the type and frequency mode can be told only
    // when those are resolved, further down.
    const auto mode = enumIndexFromMask(modeMask, kAllModes);
    if (!mode)
        return std::nullopt;
    const auto type = signalTypeArgument(g, signalType);
    if (!type)
        return std::nullopt;
    const auto fm = frequencyModeArgument(g, *type, frequencyMode, true);
    if (!fm)
        return std::nullopt;
    // Without a frequency mode, or for a type that has no frequency, the caller's frequency is not
    // checked, even a negative one.
    const bool hasFrequency =
        *fm != Marlix::kFrequencyModeNone && Marlix::isSignalTypeIn(Marlix::kSignalTypesWithFrequency, *type);
    // With a maximum of 1000, a frequency of 1000 passes while 0, 1001 and NaN fail, NaN because
    // comparing it with 0 yields false. The data length is checked for the arbitrary type alone,
    // where 0 is invalid.
    const bool valid = Marlix::Common::hasBit(g.getModesFor(*type, *fm), *mode) &&
                       (!hasFrequency || (frequency > 0 && frequency <= g.getFrequencyMaxFor(*fm, *type))) &&
                       (*type != Marlix::kSignalTypeArbitrary ||
                        (dataLength != 0 && dataLength <= g.getDataLengthMaxFor(*type)));
    if (!valid) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return std::nullopt;
    }
    // Tested last, so NOT_SUPPORTED tells the caller that the arguments themselves were valid.
    const bool applies = Marlix::Common::hasBit(Marlix::kModesWithBurstSegmentCount, *mode) &&
                         g.getBurstSegmentCountMinForMode(*mode) != 0;
    if (!supportedHere(applies))
        return std::nullopt;
    return SegmentSettings{*mode, *type, *fm, frequency, dataLength};
}

uint64_t segmentMaxFor(const Generator& g, const SegmentSettings& s) {
    return g.getBurstSegmentCountMaxFor(s.mode, s.signalType, s.frequencyMode, s.frequency, s.dataLength);
}

}  // namespace

// The functions of a count that applies in some modes, alike but for the count they name.
#define MARLIX_GEN_BURST_COUNTER_FUNCTIONS(Name, counter)                                              \
    MARLIX_API uint64_t GenGet##Name(uint32_t handle) {                                                \
        return getCounter(handle, counter, counterValue);                                              \
    }                                                                                                  \
    MARLIX_API uint64_t GenGet##Name##Min(uint32_t handle) {                                           \
        return getCounter(handle, counter, counterMin);                                                \
    }                                                                                                  \
    MARLIX_API uint64_t GenGet##Name##Max(uint32_t handle) {                                           \
        return getCounter(handle, counter, counterMax);                                                \
    }                                                                                                  \
    MARLIX_API void GenGet##Name##MinMaxEx(uint32_t handle, uint64_t generatorMode, uint64_t* minimum, \
                                           uint64_t* maximum) {                                        \
        getCounterLimitsForMode(handle, counter, generatorMode, minimum, maximum);                     \
    }                                                                                                  \
    MARLIX_API uint64_t GenSet##Name(uint32_t handle, uint64_t count) {                                \
        return setCounter(handle, counter, count);                                                     \
    }

extern "C" {

// A 0 has two meanings: with NOT_SUPPORTED the mode has no burst count, otherwise no burst is
// active.
MARLIX_API uint8_t GenIsBurstActive(uint32_t handle) {
    return withGenerator(handle, uint8_t{0}, [](Generator& g) -> uint8_t {
        return counterApplies(g, kBurstCount, g.getMode()) && g.isBurstActive();
    });
}

// Defines GenGetBurstCount, its Min, Max and MinMaxEx forms and GenSetBurstCount. The macro pastes
// these names together, so a text search for them does not lead here.
MARLIX_GEN_BURST_COUNTER_FUNCTIONS(BurstCount, kBurstCount)
MARLIX_GEN_BURST_COUNTER_FUNCTIONS(BurstSampleCount, kBurstSampleCount)

MARLIX_API uint64_t GenGetBurstSegmentCount(uint32_t handle) {
    // The answer is 0 also in a segment mode that the current signal type or frequency mode rules
    // out.
    return withGenerator(handle, uint64_t{0},
                         [](Generator& g) { return segmentsApplyNow(g) ? g.getBurstSegmentCount() : 0; });
}
MARLIX_API uint64_t GenGetBurstSegmentCountMin(uint32_t handle) {
    return withGenerator(handle, uint64_t{0},
                         [](Generator& g) { return segmentsApplyNow(g) ? g.getBurstSegmentCountMin() : 0; });
}
MARLIX_API uint64_t GenGetBurstSegmentCountMax(uint32_t handle) {
    return withGenerator(handle, uint64_t{0},
                         [](Generator& g) { return segmentsApplyNow(g) ? g.getBurstSegmentCountMax() : 0; });
}
MARLIX_API uint64_t GenSetBurstSegmentCount(uint32_t handle, uint64_t count) {
    return withGenerator(handle, uint64_t{0}, [count](Generator& g) -> uint64_t {
        if (!segmentsApplyNow(g))
            return 0;
        if (!countGiven(count))
            return g.getBurstSegmentCount();
        g.setBurstSegmentCount(count);
        return reportTaken(count, g.getBurstSegmentCount(), g.getBurstSegmentCountMin(),
                           g.getBurstSegmentCountMax());
    });
}
MARLIX_API uint64_t GenVerifyBurstSegmentCount(uint32_t handle, uint64_t count) {
    return withGenerator(handle, uint64_t{0}, [count](Generator& g) -> uint64_t {
        // Count first, unlike the setter: a 0 where segments do not apply gives INVALID_VALUE here
        // and NOT_SUPPORTED there, and the return is 0, not the current count.
        if (!countGiven(count) || !segmentsApplyNow(g))
            return 0;
        return reportTaken(count, g.verifyBurstSegmentCount(count), g.getBurstSegmentCountMin(),
                           g.getBurstSegmentCountMax());
    });
}
MARLIX_API void GenGetBurstSegmentCountMinMaxEx(uint32_t handle, uint64_t generatorMode, uint32_t signalType,
                                                uint32_t frequencyMode, double frequency, uint64_t dataLength,
                                                uint64_t* minimum, uint64_t* maximum) {
    withGenerator(handle, [=](Generator& g) {
        const auto s = segmentArguments(g, generatorMode, signalType, frequencyMode, frequency, dataLength);
        if (!s)
            return;
        // The minimum depends on the mode alone; the maximum also on type, frequency mode,
        // frequency and data length.
        writeUnlessNull(minimum, g.getBurstSegmentCountMinForMode(s->mode));
        writeUnlessNull(maximum, segmentMaxFor(g, *s));
    });
}
MARLIX_API uint64_t GenVerifyBurstSegmentCountEx(uint32_t handle, uint64_t count, uint64_t generatorMode,
                                                 uint32_t signalType, uint32_t frequencyMode,
                                                 double frequency, uint64_t dataLength) {
    return withGenerator(handle, uint64_t{0}, [=](Generator& g) -> uint64_t {
        if (!countGiven(count))
            return 0;
        const auto s = segmentArguments(g, generatorMode, signalType, frequencyMode, frequency, dataLength);
        if (!s)
            return 0;
        // The check and both limits take the same given settings, so they match each other even
        // when the generator is set otherwise now.
        return reportTaken(count,
                           g.verifyBurstSegmentCountFor(count, s->mode, s->signalType, s->frequencyMode,
                                                        s->frequency, s->dataLength),
                           g.getBurstSegmentCountMinForMode(s->mode), segmentMaxFor(g, *s));
    });
}

}  // extern "C"
