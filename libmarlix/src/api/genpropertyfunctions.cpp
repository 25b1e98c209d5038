// A generator's waveform properties through its handle: amplitude, offset, phase, symmetry, width,
// edge times and frequency, each with its Has, limits, Get, Set and Verify functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "api/generatorproperty.h"
#include "base/numberutils.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::Generator;

// The fields are filled by position. The get, min and max pointers have the same type, so swapping
// them still compiles and gives wrong answers. The null means the hardware does not narrow the
// signal types, and NotNegative lets an amplitude of 0 through.
constexpr GeneratorProperty kAmplitude{Marlix::kSignalTypesWithAmplitude,
                                       nullptr,
                                       0.0,
                                       Domain::NotNegative,
                                       &Generator::getAmplitude,
                                       &Generator::getAmplitudeMin,
                                       &Generator::getAmplitudeMax,
                                       &Generator::setAmplitude,
                                       &Generator::verifyAmplitude};
// An offset may be negative, so Domain::Any leaves acceptNumber as the one check before the
// setter.
constexpr GeneratorProperty kOffset{Marlix::kSignalTypesWithOffset,
                                    nullptr,
                                    0.0,
                                    Domain::Any,
                                    &Generator::getOffset,
                                    &Generator::getOffsetMin,
                                    &Generator::getOffsetMax,
                                    &Generator::setOffset,
                                    &Generator::verifyOffset};
// Phase applies only where both sets hold the signal type: the constant one and the one this
// generator's hardware reports.
constexpr GeneratorProperty kPhase{Marlix::kSignalTypesWithPhase,
                                   &Generator::getPhaseSignalTypes,
                                   0.0,
                                   Domain::Any,
                                   &Generator::getPhase,
                                   &Generator::getPhaseMin,
                                   &Generator::getPhaseMax,
                                   &Generator::setPhase,
                                   &Generator::verifyPhase};
// The fallback is 0.5, not 0. For a signal type without symmetry the value, minimum and maximum
// getters all answer 0.5, with NOT_SUPPORTED set.
constexpr GeneratorProperty kSymmetry{Marlix::kSignalTypesWithSymmetry,
                                      nullptr,
                                      0.5,
                                      Domain::Any,
                                      &Generator::getSymmetry,
                                      &Generator::getSymmetryMin,
                                      &Generator::getSymmetryMax,
                                      &Generator::setSymmetry,
                                      &Generator::verifySymmetry};
constexpr GeneratorProperty kWidth{Marlix::kSignalTypesWithWidth,
                                   nullptr,
                                   0.0,
                                   Domain::NotNegative,
                                   &Generator::getWidth,
                                   &Generator::getWidthMin,
                                   &Generator::getWidthMax,
                                   &Generator::setWidth,
                                   &Generator::verifyWidth};
// Here too the hardware can narrow the types, so an edge time may be refused on one generator and
// accepted on another for the same signal type.
constexpr GeneratorProperty kLeadingEdgeTime{Marlix::kSignalTypesWithEdgeTime,
                                             &Generator::getEdgeTimeSignalTypes,
                                             0.0,
                                             Domain::NotNegative,
                                             &Generator::getLeadingEdgeTime,
                                             &Generator::getLeadingEdgeTimeMin,
                                             &Generator::getLeadingEdgeTimeMax,
                                             &Generator::setLeadingEdgeTime,
                                             &Generator::verifyLeadingEdgeTime};
// The first two fields must stay equal to those of kLeadingEdgeTime, because GenHasEdgeTime asks
// only that one and answers for both edges.
constexpr GeneratorProperty kTrailingEdgeTime{Marlix::kSignalTypesWithEdgeTime,
                                              &Generator::getEdgeTimeSignalTypes,
                                              0.0,
                                              Domain::NotNegative,
                                              &Generator::getTrailingEdgeTime,
                                              &Generator::getTrailingEdgeTimeMin,
                                              &Generator::getTrailingEdgeTimeMax,
                                              &Generator::setTrailingEdgeTime,
                                              &Generator::verifyTrailingEdgeTime};
// Positive refuses a frequency of 0 with INVALID_VALUE before any setter or verify function runs,
// which also keeps 1 / frequency finite for the width check in GenVerifyFrequencyEx2.
constexpr GeneratorProperty kFrequency{Marlix::kSignalTypesWithFrequency,
                                       nullptr,
                                       0.0,
                                       Domain::Positive,
                                       &Generator::getFrequency,
                                       &Generator::getFrequencyMin,
                                       &Generator::getFrequencyMax,
                                       &Generator::setFrequency,
                                       &Generator::verifyFrequency};

// Sets the status and gives the empty optional in one expression, so a failed check is a single
// return. The default suits checks that yield a signal type; GenVerifyFrequencyEx2 names
// FrequencySettings instead.
template <class Settings = uint32_t>
std::optional<Settings> refused() {
    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return std::nullopt;
}

// The checks of the settings an Ex function names. A frequency at or below 0 or above what signal
// mode allows for the type, a symmetry outside [0, 1] on a square and a pulse wider than its
// period are INVALID_VALUE.
bool frequencyValid(const Generator& g, uint32_t type, double frequency) {
    // A NaN fails the first comparison and is refused as well. Signal mode is the measure because
    // the width and edge time functions take no frequency mode.
    return frequency > 0 && frequency <= g.getFrequencyMaxFor(Marlix::kFrequencyModeSignal, type);
}

bool symmetryValid(uint32_t type, double symmetry) {
    // For any type but a square the argument is ignored, whatever it holds, so callers may pass a
    // filler value.
    return type != Marlix::kSignalTypeSquare || (symmetry >= 0 && symmetry <= 1);
}

bool widthValid(uint32_t type, double width, double frequency) {
    // The small margin lets through a width that equals the period but for rounding: at frequency
    // 1000 the period is 0.001 and widths up to 0.001000000001 pass. The frequency must already be
    // known to be above 0, or the division gives no usable period.
    return type != Marlix::kSignalTypePulse || (width >= 0 && width <= 1 / frequency + 1e-12);
}

// The property is captured by reference and must outlive the lambda, which holds for the constants
// at the top of the file. A temporary passed here would dangle.
auto typeArgument(const GeneratorProperty& p, uint32_t signalType) {
    return [&p, signalType](const Generator& g) { return propertyTypeArgument(g, p, signalType); };
}

auto widthArguments(uint32_t signalType, double frequency) {
    return [=](const Generator& g) -> std::optional<uint32_t> {
        const auto type = signalTypeArgument(g, signalType);
        // The frequency is checked before the property, so a bad frequency is INVALID_VALUE even
        // for a type that has no width.
        if (type && !frequencyValid(g, *type, frequency))
            return refused();
        // If the type was refused, supportedHere is not called and the status set by
        // signalTypeArgument stays.
        return type && supportedHere(propertyApplies(g, kWidth, *type)) ? type : std::nullopt;
    };
}

// Limits for the type alone.
auto limitsForType(double (Generator::*minFor)(uint32_t) const, double (Generator::*maxFor)(uint32_t) const) {
    // The pair is {minimum, maximum}, the order in which getPropertyLimitsFor and
    // verifyPropertyFor unpack it.
    return [=](const Generator& g, uint32_t type) { return std::pair((g.*minFor)(type), (g.*maxFor)(type)); };
}

// Called only after widthArguments has accepted the same frequency, so it is not checked again
// here.
auto widthLimits(double frequency) {
    return [frequency](const Generator& g, uint32_t type) {
        return std::pair(g.getWidthMinFor(type, frequency), g.getWidthMaxFor(type, frequency));
    };
}

// One edge's functions for given settings; the other edge is the last setting of each.
struct EdgeTimeFor {
    // After the edge time that verifyFor takes first, the arguments are the same throughout: type
    // index, frequency, symmetry, width, other edge time. The four doubles can be swapped without
    // a compile error.
    double (Generator::*minFor)(uint32_t, double, double, double, double) const;
    double (Generator::*maxFor)(uint32_t, double, double, double, double) const;
    double (Generator::*verifyFor)(double, uint32_t, double, double, double, double) const;
    // The upper limit of the opposite edge, used to check the other edge time the caller names.
    double (Generator::*otherMaxFor)(uint32_t, double, double, double, double) const;
};

// The last pointer crosses over: the leading edge checks its partner with the trailing edge's
// maximum, and kTrailingFor does the reverse.
constexpr EdgeTimeFor kLeadingFor{&Generator::getLeadingEdgeTimeMinFor, &Generator::getLeadingEdgeTimeMaxFor,
                                  &Generator::verifyLeadingEdgeTimeFor,
                                  &Generator::getTrailingEdgeTimeMaxFor};
constexpr EdgeTimeFor kTrailingFor{
    &Generator::getTrailingEdgeTimeMinFor, &Generator::getTrailingEdgeTimeMaxFor,
    &Generator::verifyTrailingEdgeTimeFor, &Generator::getLeadingEdgeTimeMaxFor};

// The exports fill this from a brace list by position, so the order of the fields must match those
// lists.
struct EdgeSettings {
    // The caller's mask, not yet checked. edgeArguments turns it into the type index that the
    // generator's functions take.
    uint32_t signalType;
    double frequency;
    double symmetry;
    double width;
    // The trailing edge time when the leading edge is asked about, and the leading edge time when
    // the trailing one is.
    double otherEdgeTime;
};

auto edgeArguments(const GeneratorProperty& p, const EdgeTimeFor& edge, const EdgeSettings& s) {
    // p and edge are captured by reference and must be objects that live on, as the constants here
    // do. The settings are copied, because the exports pass them as a temporary.
    return [&p, &edge, s](const Generator& g) -> std::optional<uint32_t> {
        const auto type = signalTypeArgument(g, s.signalType);
        if (!type)
            return type;
        // frequencyValid has to come first: widthValid divides by the frequency, and the || stops
        // before it when the frequency is 0 or less.
        if (!frequencyValid(g, *type, s.frequency) || !symmetryValid(*type, s.symmetry) ||
            !widthValid(*type, s.width, s.frequency))
            return refused();
        // This edge is taken as 0 here, so the check of the other edge does not depend on the edge
        // time being asked about.
        const double otherMax = (g.*edge.otherMaxFor)(*type, s.frequency, s.symmetry, s.width, 0.0);
        // Written as a negated range so that a NaN is refused; testing for below 0 or above the
        // maximum would let it through.
        if (!(s.otherEdgeTime >= 0 && s.otherEdgeTime <= otherMax))
            return refused();
        // Comes last, so wrong settings are reported as INVALID_VALUE even for a type without edge
        // times, and NOT_SUPPORTED means the settings themselves were fine.
        return supportedHere(propertyApplies(g, p, *type)) ? type : std::nullopt;
    };
}

auto edgeLimits(const EdgeTimeFor& edge, const EdgeSettings& s) {
    // The type passed in is the checked index; s.signalType is still the caller's mask and must
    // not be used in its place.
    return [&edge, s](const Generator& g, uint32_t type) {
        return std::pair((g.*edge.minFor)(type, s.frequency, s.symmetry, s.width, s.otherEdgeTime),
                         (g.*edge.maxFor)(type, s.frequency, s.symmetry, s.width, s.otherEdgeTime));
    };
}

void getEdgeTimeLimitsFor(uint32_t handle, const GeneratorProperty& p, const EdgeTimeFor& edge,
                          const EdgeSettings& s, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, edgeArguments(p, edge, s), edgeLimits(edge, s));
}

double verifyEdgeTimeFor(uint32_t handle, const GeneratorProperty& p, const EdgeTimeFor& edge,
                         double edgeTime, const EdgeSettings& s) {
    // The edge time is checked before the settings: a negative one answers the edge time in
    // effect, while refused settings answer the fallback, 0.
    return verifyPropertyFor(handle, p, edgeTime, edgeArguments(p, edge, s), edgeLimits(edge, s),
                             [&](const Generator& g, uint32_t type) {
                                 // The lambda may capture by reference because verifyPropertyFor
                                 // calls it before returning.
                                 return (g.*edge.verifyFor)(edgeTime, type, s.frequency, s.symmetry, s.width,
                                                            s.otherEdgeTime);
                             });
}

// Holds indexes that have passed the checks, not masks, unlike EdgeSettings.
struct FrequencySettings {
    uint32_t signalType;
    uint32_t frequencyMode;
};

// The type (G5), where the frequency applies, then one of its frequency modes.
auto frequencyArguments(uint32_t frequencyMode, uint32_t signalType) {
    return [=](const Generator& g) -> std::optional<FrequencySettings> {
        const auto type = propertyTypeArgument(g, kFrequency, signalType);
        // The status is already set, INVALID_VALUE for a bad mask or NOT_SUPPORTED for a type
        // without a frequency, so the empty result is simply passed on.
        if (!type)
            return std::nullopt;
        // With false, nothing stands in for a missing mode: a type without frequency modes has
        // every mask refused, because limits cannot be looked up without a mode.
        const auto mode = frequencyModeArgument(g, *type, frequencyMode, false);
        return mode ? std::optional<FrequencySettings>({*type, *mode}) : std::nullopt;
    };
}

// The generator takes the mode first and the type second, the reverse of the struct's order. Both
// are uint32_t, so a swap would compile and look up the wrong limits.
std::pair<double, double> frequencyLimits(const Generator& g, const FrequencySettings& s) {
    return {g.getFrequencyMinFor(s.frequencyMode, s.signalType),
            g.getFrequencyMaxFor(s.frequencyMode, s.signalType)};
}

}  // namespace

// The functions every property has, alike but for the property they name.
#define MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Name, property)            \
    MARLIX_API double GenGet##Name##Min(uint32_t handle) {             \
        return getProperty(handle, property, property.min);            \
    }                                                                  \
    MARLIX_API double GenGet##Name##Max(uint32_t handle) {             \
        return getProperty(handle, property, property.max);            \
    }                                                                  \
    MARLIX_API double GenGet##Name(uint32_t handle) {                  \
        return getProperty(handle, property, property.get);            \
    }                                                                  \
    MARLIX_API double GenSet##Name(uint32_t handle, double value) {    \
        return setProperty(handle, property, value);                   \
    }                                                                  \
    MARLIX_API double GenVerify##Name(uint32_t handle, double value) { \
        return verifyProperty(handle, property, value);                \
    }

// Name is pasted into the function names, so Width gives GenHasWidth and GenHasWidthEx. Frequency
// is left out because its Ex function also takes a frequency mode.
#define MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(Name, property)                       \
    MARLIX_API uint8_t GenHas##Name(uint32_t handle) {                          \
        return hasProperty(handle, property);                                   \
    }                                                                           \
    MARLIX_API uint8_t GenHas##Name##Ex(uint32_t handle, uint32_t signalType) { \
        return hasPropertyFor(handle, property, signalType);                    \
    }

extern "C" {

// Each line expands to five exports; this one gives GenGetAmplitudeMin, GenGetAmplitudeMax,
// GenGetAmplitude, GenSetAmplitude and GenVerifyAmplitude. They work on the generator's present
// signal type, while the Ex functions below take the type as an argument.
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Amplitude, kAmplitude)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Offset, kOffset)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Phase, kPhase)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Symmetry, kSymmetry)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Width, kWidth)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(LeadingEdgeTime, kLeadingEdgeTime)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(TrailingEdgeTime, kTrailingEdgeTime)
MARLIX_GEN_PROPERTY_VALUE_FUNCTIONS(Frequency, kFrequency)

MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(Amplitude, kAmplitude)
MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(Offset, kOffset)
MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(Phase, kPhase)
MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(Symmetry, kSymmetry)
MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(Width, kWidth)
// Both edges apply to the same signal types.
MARLIX_GEN_PROPERTY_HAS_FUNCTIONS(EdgeTime, kLeadingEdgeTime)

MARLIX_API uint8_t GenHasFrequency(uint32_t handle) {
    // Written out by hand, as only this half of the Has macro fits the frequency.
    return hasProperty(handle, kFrequency);
}

MARLIX_API void GenGetAmplitudeMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum,
                                        double* maximum) {
    // If the type is refused neither limit is written, so the caller's variables keep what they
    // held and only the status tells.
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kAmplitude, signalType),
                         limitsForType(&Generator::getAmplitudeMinFor, &Generator::getAmplitudeMaxFor));
}
MARLIX_API double GenVerifyAmplitudeEx(uint32_t handle, double amplitude, uint32_t signalType,
                                       int32_t rangeIndex, double offset) {
    const auto settings = [=](const Generator& g) -> std::optional<uint32_t> {
        const auto type = propertyTypeArgument(g, kAmplitude, signalType);
        // The test for a type leaves an earlier refusal's status in place. The negated range
        // refuses a NaN offset too.
        if (type && !(offset >= g.getOffsetMin() && offset <= g.getOffsetMax()))
            return refused();
        // -1 asks for auto ranging; any other index must name one of the generator's ranges.
        const std::vector<double>* ranges = g.getAmplitudeRanges();
        // The sign and the null pointer are tested before the cast and the size. With three
        // ranges, 0 to 2 are listed, while 3 and -2 are not.
        const bool rangeListed = rangeIndex >= 0 && ranges != nullptr &&
                                 static_cast<std::size_t>(rangeIndex) < ranges->size();
        if (type && rangeIndex != -1 && !rangeListed)
            return refused();
        return type;
    };
    return verifyPropertyFor(handle, kAmplitude, amplitude, settings,
                             limitsForType(&Generator::getAmplitudeMinFor, &Generator::getAmplitudeMaxFor),
                             [=](const Generator& g, uint32_t type) {
                                 // For -1 the flag is true and the cast turns the index into
                                 // 4294967295, so the flag has to be read before the index means
                                 // anything.
                                 return g.verifyAmplitudeFor(amplitude, type, rangeIndex == -1,
                                                             static_cast<uint32_t>(rangeIndex), offset);
                             });
}

MARLIX_API void GenGetOffsetMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kOffset, signalType),
                         limitsForType(&Generator::getOffsetMinFor, &Generator::getOffsetMaxFor));
}
MARLIX_API double GenVerifyOffsetEx(uint32_t handle, double offset, uint32_t signalType, double amplitude) {
    const auto settings = [=](const Generator& g) -> std::optional<uint32_t> {
        const auto type = propertyTypeArgument(g, kOffset, signalType);
        // The amplitude is checked only for a type that has one. For the others it is passed on to
        // verifyOffsetFor unchecked.
        if (type && propertyApplies(g, kAmplitude, *type) &&
            !(amplitude >= 0 && amplitude <= g.getAmplitudeMaxFor(*type)))
            return refused();
        return type;
    };
    // The limits reported against depend on the type alone; the amplitude enters only through
    // verifyOffsetFor.
    return verifyPropertyFor(
        handle, kOffset, offset, settings,
        limitsForType(&Generator::getOffsetMinFor, &Generator::getOffsetMaxFor),
        [=](const Generator& g, uint32_t type) { return g.verifyOffsetFor(offset, type, amplitude); });
}

MARLIX_API void GenGetPhaseMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kPhase, signalType),
                         limitsForType(&Generator::getPhaseMinFor, &Generator::getPhaseMaxFor));
}
MARLIX_API double GenVerifyPhaseEx(uint32_t handle, double phase, uint32_t signalType) {
    // No other setting takes part, so the type check is the whole of the settings. A phase that is
    // a number goes on to verifyPhaseFor whatever its sign.
    return verifyPropertyFor(
        handle, kPhase, phase, typeArgument(kPhase, signalType),
        limitsForType(&Generator::getPhaseMinFor, &Generator::getPhaseMaxFor),
        [=](const Generator& g, uint32_t type) { return g.verifyPhaseFor(phase, type); });
}

MARLIX_API void GenGetSymmetryMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum,
                                       double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kSymmetry, signalType),
                         limitsForType(&Generator::getSymmetryMinFor, &Generator::getSymmetryMaxFor));
}
MARLIX_API double GenVerifySymmetryEx(uint32_t handle, double symmetry, uint32_t signalType) {
    // A refused or unsuitable type answers 0.5, the symmetry fallback, which is also a plausible
    // result; callers need the status to tell them apart.
    return verifyPropertyFor(
        handle, kSymmetry, symmetry, typeArgument(kSymmetry, signalType),
        limitsForType(&Generator::getSymmetryMinFor, &Generator::getSymmetryMaxFor),
        [=](const Generator& g, uint32_t type) { return g.verifySymmetryFor(symmetry, type); });
}

MARLIX_API void GenGetWidthMinMaxEx(uint32_t handle, uint32_t signalType, double frequency, double* minimum,
                                    double* maximum) {
    // The same frequency goes to both: the first checks it and the second uses it without
    // checking.
    getPropertyLimitsFor(handle, minimum, maximum, widthArguments(signalType, frequency),
                         widthLimits(frequency));
}
MARLIX_API double GenVerifyWidthEx(uint32_t handle, double width, uint32_t signalType, double frequency) {
    // The width is tested only for being a number that is not negative before the settings are
    // checked; how it fits the period is left to verifyWidthFor and the limits.
    return verifyPropertyFor(
        handle, kWidth, width, widthArguments(signalType, frequency), widthLimits(frequency),
        [=](const Generator& g, uint32_t type) { return g.verifyWidthFor(width, type, frequency); });
}

MARLIX_API void GenGetLeadingEdgeTimeMinMaxEx(uint32_t handle, uint32_t signalType, double frequency,
                                              double symmetry, double width, double trailingEdgeTime,
                                              double* minimum, double* maximum) {
    // The property and the edge functions must name the same edge, since nothing ties the two
    // together. The trailing edge time goes last, as the other edge.
    getEdgeTimeLimitsFor(handle, kLeadingEdgeTime, kLeadingFor,
                         {signalType, frequency, symmetry, width, trailingEdgeTime}, minimum, maximum);
}
MARLIX_API double GenVerifyLeadingEdgeTimeEx(uint32_t handle, double edgeTime, uint32_t signalType,
                                             double frequency, double symmetry, double width,
                                             double trailingEdgeTime) {
    // The list carries the settings only; the edge time being verified travels separately.
    return verifyEdgeTimeFor(handle, kLeadingEdgeTime, kLeadingFor, edgeTime,
                             {signalType, frequency, symmetry, width, trailingEdgeTime});
}

MARLIX_API void GenGetTrailingEdgeTimeMinMaxEx(uint32_t handle, uint32_t signalType, double frequency,
                                               double symmetry, double width, double leadingEdgeTime,
                                               double* minimum, double* maximum) {
    // The mirror of the leading case: here the leading edge time takes the last place.
    getEdgeTimeLimitsFor(handle, kTrailingEdgeTime, kTrailingFor,
                         {signalType, frequency, symmetry, width, leadingEdgeTime}, minimum, maximum);
}
MARLIX_API double GenVerifyTrailingEdgeTimeEx(uint32_t handle, double edgeTime, uint32_t signalType,
                                              double frequency, double symmetry, double width,
                                              double leadingEdgeTime) {
    // A refused request answers the trailing edge time in effect, since verifyPropertyFor reads it
    // through kTrailingEdgeTime.
    return verifyEdgeTimeFor(handle, kTrailingEdgeTime, kTrailingFor, edgeTime,
                             {signalType, frequency, symmetry, width, leadingEdgeTime});
}

MARLIX_API uint8_t GenHasFrequencyEx(uint32_t handle, uint32_t frequencyMode, uint32_t signalType) {
    return withGenerator(handle, uint8_t{0}, [=](Generator& g) -> uint8_t {
        const auto type = signalTypeArgument(g, signalType);
        // The optional is tested, not the index inside it, so mode index 0 counts as found. With
        // true, a type without frequency modes passes this step and propertyApplies decides. Where
        // the property does not apply the answer is a plain 0, without NOT_SUPPORTED.
        return type && frequencyModeArgument(g, *type, frequencyMode, true) &&
               propertyApplies(g, kFrequency, *type);
    });
}
MARLIX_API void GenGetFrequencyMinMaxEx(uint32_t handle, uint32_t frequencyMode, uint32_t signalType,
                                        double* minimum, double* maximum) {
    // The mode comes before the type in these arguments, in line with the export's own order.
    getPropertyLimitsFor(handle, minimum, maximum, frequencyArguments(frequencyMode, signalType),
                         frequencyLimits);
}
MARLIX_API void GenGetFrequencyMinMax(uint32_t handle, uint32_t frequencyMode, double* minimum,
                                      double* maximum) {
    withGenerator(handle, [=](Generator& g) {
        const auto mode = enumIndexFromMask(frequencyMode, (1u << Marlix::kFrequencyModeCount) - 1);
        // A mask that names no single known mode is INVALID_VALUE, but a known mode that the
        // generator lacks at present is NOT_SUPPORTED. Either way nothing is written.
        if (!mode || !supportedHere(Marlix::Common::hasBit(g.getFrequencyModes(), *mode)))
            return;
        // No type is passed in, so the limits are those for the signal type now set.
        writeUnlessNull(minimum, g.getFrequencyMinFor(*mode, g.getSignalType()));
        writeUnlessNull(maximum, g.getFrequencyMaxFor(*mode, g.getSignalType()));
    });
}
MARLIX_API double GenVerifyFrequencyEx2(uint32_t handle, double frequency, uint32_t frequencyMode,
                                        uint32_t signalType, uint64_t dataLength, double width) {
    const auto settings = [=](const Generator& g) -> std::optional<FrequencySettings> {
        // frequencyArguments returns a lambda, which is called at once to reuse its checks of type
        // and mode.
        const auto checked = frequencyArguments(frequencyMode, signalType)(g);
        // The width is held against the requested frequency, not the one in effect: on a pulse,
        // width 0.002 at frequency 1000 is refused because the period is 0.001. verifyPropertyFor
        // has already turned away frequencies of 0 or less, so the division is sound.
        if (checked && !widthValid(checked->signalType, width, frequency))
            return refused<FrequencySettings>();
        return checked;
    };
    // The kind of refusal decides the answer: a frequency of 0 returns the frequency in effect,
    // while a bad type, mode or width returns 0, the fallback.
    return verifyPropertyFor(handle, kFrequency, frequency, settings, frequencyLimits,
                             [=](const Generator& g, const FrequencySettings& s) {
                                 // The data length is handed on without any check here.
                                 return g.verifyFrequencyFor(frequency, s.frequencyMode, s.signalType,
                                                             dataLength, width);
                             });
}

}  // extern "C"
