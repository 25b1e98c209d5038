// A generator's waveform properties through its handle: amplitude, offset, phase, symmetry, width,
// edge times and frequency, each with its Has, limits, Get, Set and Verify functions.
#include <cstdint>
#include <optional>
#include <utility>

#include "api/generatorproperty.h"
#include "core/numberutils.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::Generator;

constexpr uint32_t kSignalTypeSquare = 2;

constexpr GeneratorProperty kAmplitude{Marlix::kSignalTypesWithAmplitude, nullptr, 0.0, Domain::NotNegative,
                                       &Generator::getAmplitude, &Generator::getAmplitudeMin,
                                       &Generator::getAmplitudeMax, &Generator::setAmplitude,
                                       &Generator::verifyAmplitude};
constexpr GeneratorProperty kOffset{Marlix::kSignalTypesWithOffset, nullptr, 0.0, Domain::Any,
                                    &Generator::getOffset, &Generator::getOffsetMin, &Generator::getOffsetMax,
                                    &Generator::setOffset, &Generator::verifyOffset};
constexpr GeneratorProperty kPhase{Marlix::kSignalTypesWithPhase, &Generator::getPhaseSignalTypes, 0.0, Domain::Any,
                                   &Generator::getPhase, &Generator::getPhaseMin, &Generator::getPhaseMax,
                                   &Generator::setPhase, &Generator::verifyPhase};
constexpr GeneratorProperty kSymmetry{Marlix::kSignalTypesWithSymmetry, nullptr, 0.5, Domain::Any,
                                      &Generator::getSymmetry, &Generator::getSymmetryMin,
                                      &Generator::getSymmetryMax, &Generator::setSymmetry,
                                      &Generator::verifySymmetry};
constexpr GeneratorProperty kWidth{Marlix::kSignalTypesWithWidth, nullptr, 0.0, Domain::NotNegative,
                                   &Generator::getWidth, &Generator::getWidthMin, &Generator::getWidthMax,
                                   &Generator::setWidth, &Generator::verifyWidth};
constexpr GeneratorProperty kLeadingEdgeTime{
    Marlix::kSignalTypesWithEdgeTime, &Generator::getEdgeTimeSignalTypes, 0.0, Domain::NotNegative,
    &Generator::getLeadingEdgeTime, &Generator::getLeadingEdgeTimeMin, &Generator::getLeadingEdgeTimeMax,
    &Generator::setLeadingEdgeTime, &Generator::verifyLeadingEdgeTime};
constexpr GeneratorProperty kTrailingEdgeTime{
    Marlix::kSignalTypesWithEdgeTime, &Generator::getEdgeTimeSignalTypes, 0.0, Domain::NotNegative,
    &Generator::getTrailingEdgeTime, &Generator::getTrailingEdgeTimeMin, &Generator::getTrailingEdgeTimeMax,
    &Generator::setTrailingEdgeTime, &Generator::verifyTrailingEdgeTime};
constexpr GeneratorProperty kFrequency{Marlix::kSignalTypesWithFrequency, nullptr, 0.0, Domain::Positive,
                                       &Generator::getFrequency, &Generator::getFrequencyMin,
                                       &Generator::getFrequencyMax, &Generator::setFrequency,
                                       &Generator::verifyFrequency};

template <class Settings = uint32_t>
std::optional<Settings> refused() {
    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return std::nullopt;
}

// The checks of the settings an Ex function names. A frequency at or below 0 or above what signal
// mode allows for the type, a symmetry outside [0, 1] on a square and a pulse wider than its
// period are INVALID_VALUE.
bool frequencyValid(const Generator& g, uint32_t type, double frequency) {
    return frequency > 0 && frequency <= g.getFrequencyMaxFor(Marlix::kFrequencyModeSignal, type);
}

bool symmetryValid(uint32_t type, double symmetry) {
    return type != kSignalTypeSquare || (symmetry >= 0 && symmetry <= 1);
}

bool widthValid(uint32_t type, double width, double frequency) {
    return type != Marlix::kSignalTypePulse || (width >= 0 && width <= 1 / frequency + 1e-12);
}

auto typeArgument(const GeneratorProperty& p, uint32_t signalType) {
    return [&p, signalType](const Generator& g) { return propertyTypeArgument(g, p, signalType); };
}

auto widthArguments(uint32_t signalType, double frequency) {
    return [=](const Generator& g) -> std::optional<uint32_t> {
        const auto type = signalTypeArgument(g, signalType);
        if (type && !frequencyValid(g, *type, frequency))
            return refused();
        return type && supportedHere(propertyApplies(g, kWidth, *type)) ? type : std::nullopt;
    };
}

// Limits for the type alone.
auto limitsForType(double (Generator::*minFor)(uint32_t) const, double (Generator::*maxFor)(uint32_t) const) {
    return [=](const Generator& g, uint32_t type) { return std::pair((g.*minFor)(type), (g.*maxFor)(type)); };
}

auto widthLimits(double frequency) {
    return [frequency](const Generator& g, uint32_t type) {
        return std::pair(g.getWidthMinFor(type, frequency), g.getWidthMaxFor(type, frequency));
    };
}

// One edge's functions for given settings; the other edge is the last setting of each.
struct EdgeTimeFor {
    double (Generator::*minFor)(uint32_t, double, double, double, double) const;
    double (Generator::*maxFor)(uint32_t, double, double, double, double) const;
    double (Generator::*verifyFor)(double, uint32_t, double, double, double, double) const;
    double (Generator::*otherMaxFor)(uint32_t, double, double, double, double) const;
};

constexpr EdgeTimeFor kLeadingFor{&Generator::getLeadingEdgeTimeMinFor, &Generator::getLeadingEdgeTimeMaxFor,
                                  &Generator::verifyLeadingEdgeTimeFor, &Generator::getTrailingEdgeTimeMaxFor};
constexpr EdgeTimeFor kTrailingFor{&Generator::getTrailingEdgeTimeMinFor, &Generator::getTrailingEdgeTimeMaxFor,
                                   &Generator::verifyTrailingEdgeTimeFor, &Generator::getLeadingEdgeTimeMaxFor};

struct EdgeSettings {
    uint32_t signalType;
    double frequency;
    double symmetry;
    double width;
    double otherEdgeTime;
};

auto edgeArguments(const GeneratorProperty& p, const EdgeTimeFor& edge, const EdgeSettings& s) {
    return [&p, &edge, s](const Generator& g) -> std::optional<uint32_t> {
        const auto type = signalTypeArgument(g, s.signalType);
        if (!type)
            return type;
        if (!frequencyValid(g, *type, s.frequency) || !symmetryValid(*type, s.symmetry) ||
            !widthValid(*type, s.width, s.frequency))
            return refused();
        const double otherMax = (g.*edge.otherMaxFor)(*type, s.frequency, s.symmetry, s.width, 0.0);
        if (!(s.otherEdgeTime >= 0 && s.otherEdgeTime <= otherMax))
            return refused();
        return supportedHere(propertyApplies(g, p, *type)) ? type : std::nullopt;
    };
}

auto edgeLimits(const EdgeTimeFor& edge, const EdgeSettings& s) {
    return [&edge, s](const Generator& g, uint32_t type) {
        return std::pair((g.*edge.minFor)(type, s.frequency, s.symmetry, s.width, s.otherEdgeTime),
                         (g.*edge.maxFor)(type, s.frequency, s.symmetry, s.width, s.otherEdgeTime));
    };
}

void getEdgeTimeLimitsFor(uint32_t handle, const GeneratorProperty& p, const EdgeTimeFor& edge,
                          const EdgeSettings& s, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, edgeArguments(p, edge, s), edgeLimits(edge, s));
}

double verifyEdgeTimeFor(uint32_t handle, const GeneratorProperty& p, const EdgeTimeFor& edge, double edgeTime,
                         const EdgeSettings& s) {
    return verifyPropertyFor(handle, p, edgeTime, edgeArguments(p, edge, s), edgeLimits(edge, s),
                             [&](const Generator& g, uint32_t type) {
                                 return (g.*edge.verifyFor)(edgeTime, type, s.frequency, s.symmetry, s.width,
                                                            s.otherEdgeTime);
                             });
}

struct FrequencySettings {
    uint32_t signalType;
    uint32_t frequencyMode;
};

// The type (G5), where the frequency applies, then one of its frequency modes.
auto frequencyArguments(uint32_t frequencyMode, uint32_t signalType) {
    return [=](const Generator& g) -> std::optional<FrequencySettings> {
        const auto type = propertyTypeArgument(g, kFrequency, signalType);
        if (!type)
            return std::nullopt;
        const auto mode = frequencyModeArgument(g, *type, frequencyMode, false);
        return mode ? std::optional<FrequencySettings>({*type, *mode}) : std::nullopt;
    };
}

std::pair<double, double> frequencyLimits(const Generator& g, const FrequencySettings& s) {
    return {g.getFrequencyMinFor(s.frequencyMode, s.signalType), g.getFrequencyMaxFor(s.frequencyMode, s.signalType)};
}

}  // namespace

extern "C" {

MARLIX_API uint8_t GenHasAmplitude(uint32_t handle) {
    return hasProperty(handle, kAmplitude);
}
MARLIX_API uint8_t GenHasAmplitudeEx(uint32_t handle, uint32_t signalType) {
    return hasPropertyFor(handle, kAmplitude, signalType);
}
MARLIX_API double GenGetAmplitudeMin(uint32_t handle) {
    return getProperty(handle, kAmplitude, kAmplitude.min);
}
MARLIX_API double GenGetAmplitudeMax(uint32_t handle) {
    return getProperty(handle, kAmplitude, kAmplitude.max);
}
MARLIX_API void GenGetAmplitudeMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kAmplitude, signalType),
                         limitsForType(&Generator::getAmplitudeMinFor, &Generator::getAmplitudeMaxFor));
}
MARLIX_API double GenGetAmplitude(uint32_t handle) {
    return getProperty(handle, kAmplitude, kAmplitude.get);
}
MARLIX_API double GenSetAmplitude(uint32_t handle, double amplitude) {
    return setProperty(handle, kAmplitude, amplitude);
}
MARLIX_API double GenVerifyAmplitude(uint32_t handle, double amplitude) {
    return verifyProperty(handle, kAmplitude, amplitude);
}
MARLIX_API double GenVerifyAmplitudeEx(uint32_t handle, double amplitude, uint32_t signalType, int32_t rangeIndex,
                                       double offset) {
    const auto settings = [=](const Generator& g) -> std::optional<uint32_t> {
        const auto type = propertyTypeArgument(g, kAmplitude, signalType);
        if (type && !(offset >= g.getOffsetMin() && offset <= g.getOffsetMax()))
            return refused();
        return type;
    };
    return verifyPropertyFor(handle, kAmplitude, amplitude, settings,
                             limitsForType(&Generator::getAmplitudeMinFor, &Generator::getAmplitudeMaxFor),
                             [=](const Generator& g, uint32_t type) {
                                 return g.verifyAmplitudeFor(amplitude, type, rangeIndex == -1,
                                                             static_cast<uint32_t>(rangeIndex), offset);
                             });
}

MARLIX_API uint8_t GenHasOffset(uint32_t handle) {
    return hasProperty(handle, kOffset);
}
MARLIX_API uint8_t GenHasOffsetEx(uint32_t handle, uint32_t signalType) {
    return hasPropertyFor(handle, kOffset, signalType);
}
MARLIX_API double GenGetOffsetMin(uint32_t handle) {
    return getProperty(handle, kOffset, kOffset.min);
}
MARLIX_API double GenGetOffsetMax(uint32_t handle) {
    return getProperty(handle, kOffset, kOffset.max);
}
MARLIX_API void GenGetOffsetMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kOffset, signalType),
                         limitsForType(&Generator::getOffsetMinFor, &Generator::getOffsetMaxFor));
}
MARLIX_API double GenGetOffset(uint32_t handle) {
    return getProperty(handle, kOffset, kOffset.get);
}
MARLIX_API double GenSetOffset(uint32_t handle, double offset) {
    return setProperty(handle, kOffset, offset);
}
MARLIX_API double GenVerifyOffset(uint32_t handle, double offset) {
    return verifyProperty(handle, kOffset, offset);
}
MARLIX_API double GenVerifyOffsetEx(uint32_t handle, double offset, uint32_t signalType, double amplitude) {
    const auto settings = [=](const Generator& g) -> std::optional<uint32_t> {
        const auto type = propertyTypeArgument(g, kOffset, signalType);
        if (type && propertyApplies(g, kAmplitude, *type) &&
            !(amplitude >= 0 && amplitude <= g.getAmplitudeMaxFor(*type)))
            return refused();
        return type;
    };
    return verifyPropertyFor(
        handle, kOffset, offset, settings, limitsForType(&Generator::getOffsetMinFor, &Generator::getOffsetMaxFor),
        [=](const Generator& g, uint32_t type) { return g.verifyOffsetFor(offset, type, amplitude); });
}

MARLIX_API uint8_t GenHasPhase(uint32_t handle) {
    return hasProperty(handle, kPhase);
}
MARLIX_API uint8_t GenHasPhaseEx(uint32_t handle, uint32_t signalType) {
    return hasPropertyFor(handle, kPhase, signalType);
}
MARLIX_API double GenGetPhaseMin(uint32_t handle) {
    return getProperty(handle, kPhase, kPhase.min);
}
MARLIX_API double GenGetPhaseMax(uint32_t handle) {
    return getProperty(handle, kPhase, kPhase.max);
}
MARLIX_API void GenGetPhaseMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kPhase, signalType),
                         limitsForType(&Generator::getPhaseMinFor, &Generator::getPhaseMaxFor));
}
MARLIX_API double GenGetPhase(uint32_t handle) {
    return getProperty(handle, kPhase, kPhase.get);
}
MARLIX_API double GenSetPhase(uint32_t handle, double phase) {
    return setProperty(handle, kPhase, phase);
}
MARLIX_API double GenVerifyPhase(uint32_t handle, double phase) {
    return verifyProperty(handle, kPhase, phase);
}
MARLIX_API double GenVerifyPhaseEx(uint32_t handle, double phase, uint32_t signalType) {
    return verifyPropertyFor(handle, kPhase, phase, typeArgument(kPhase, signalType),
                             limitsForType(&Generator::getPhaseMinFor, &Generator::getPhaseMaxFor),
                             [=](const Generator& g, uint32_t type) { return g.verifyPhaseFor(phase, type); });
}

MARLIX_API uint8_t GenHasSymmetry(uint32_t handle) {
    return hasProperty(handle, kSymmetry);
}
MARLIX_API uint8_t GenHasSymmetryEx(uint32_t handle, uint32_t signalType) {
    return hasPropertyFor(handle, kSymmetry, signalType);
}
MARLIX_API double GenGetSymmetryMin(uint32_t handle) {
    return getProperty(handle, kSymmetry, kSymmetry.min);
}
MARLIX_API double GenGetSymmetryMax(uint32_t handle) {
    return getProperty(handle, kSymmetry, kSymmetry.max);
}
MARLIX_API void GenGetSymmetryMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, typeArgument(kSymmetry, signalType),
                         limitsForType(&Generator::getSymmetryMinFor, &Generator::getSymmetryMaxFor));
}
MARLIX_API double GenGetSymmetry(uint32_t handle) {
    return getProperty(handle, kSymmetry, kSymmetry.get);
}
MARLIX_API double GenSetSymmetry(uint32_t handle, double symmetry) {
    return setProperty(handle, kSymmetry, symmetry);
}
MARLIX_API double GenVerifySymmetry(uint32_t handle, double symmetry) {
    return verifyProperty(handle, kSymmetry, symmetry);
}
MARLIX_API double GenVerifySymmetryEx(uint32_t handle, double symmetry, uint32_t signalType) {
    return verifyPropertyFor(handle, kSymmetry, symmetry, typeArgument(kSymmetry, signalType),
                             limitsForType(&Generator::getSymmetryMinFor, &Generator::getSymmetryMaxFor),
                             [=](const Generator& g, uint32_t type) { return g.verifySymmetryFor(symmetry, type); });
}

MARLIX_API uint8_t GenHasWidth(uint32_t handle) {
    return hasProperty(handle, kWidth);
}
MARLIX_API uint8_t GenHasWidthEx(uint32_t handle, uint32_t signalType) {
    return hasPropertyFor(handle, kWidth, signalType);
}
MARLIX_API double GenGetWidthMin(uint32_t handle) {
    return getProperty(handle, kWidth, kWidth.min);
}
MARLIX_API double GenGetWidthMax(uint32_t handle) {
    return getProperty(handle, kWidth, kWidth.max);
}
MARLIX_API void GenGetWidthMinMaxEx(uint32_t handle, uint32_t signalType, double frequency, double* minimum,
                                    double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, widthArguments(signalType, frequency),
                         widthLimits(frequency));
}
MARLIX_API double GenGetWidth(uint32_t handle) {
    return getProperty(handle, kWidth, kWidth.get);
}
MARLIX_API double GenSetWidth(uint32_t handle, double width) {
    return setProperty(handle, kWidth, width);
}
MARLIX_API double GenVerifyWidth(uint32_t handle, double width) {
    return verifyProperty(handle, kWidth, width);
}
MARLIX_API double GenVerifyWidthEx(uint32_t handle, double width, uint32_t signalType, double frequency) {
    return verifyPropertyFor(
        handle, kWidth, width, widthArguments(signalType, frequency), widthLimits(frequency),
        [=](const Generator& g, uint32_t type) { return g.verifyWidthFor(width, type, frequency); });
}

MARLIX_API uint8_t GenHasEdgeTime(uint32_t handle) {
    return hasProperty(handle, kLeadingEdgeTime);
}
MARLIX_API uint8_t GenHasEdgeTimeEx(uint32_t handle, uint32_t signalType) {
    return hasPropertyFor(handle, kLeadingEdgeTime, signalType);
}

MARLIX_API double GenGetLeadingEdgeTimeMin(uint32_t handle) {
    return getProperty(handle, kLeadingEdgeTime, kLeadingEdgeTime.min);
}
MARLIX_API double GenGetLeadingEdgeTimeMax(uint32_t handle) {
    return getProperty(handle, kLeadingEdgeTime, kLeadingEdgeTime.max);
}
MARLIX_API void GenGetLeadingEdgeTimeMinMaxEx(uint32_t handle, uint32_t signalType, double frequency,
                                              double symmetry, double width, double trailingEdgeTime,
                                              double* minimum, double* maximum) {
    getEdgeTimeLimitsFor(handle, kLeadingEdgeTime, kLeadingFor,
                         {signalType, frequency, symmetry, width, trailingEdgeTime}, minimum, maximum);
}
MARLIX_API double GenGetLeadingEdgeTime(uint32_t handle) {
    return getProperty(handle, kLeadingEdgeTime, kLeadingEdgeTime.get);
}
MARLIX_API double GenSetLeadingEdgeTime(uint32_t handle, double edgeTime) {
    return setProperty(handle, kLeadingEdgeTime, edgeTime);
}
MARLIX_API double GenVerifyLeadingEdgeTime(uint32_t handle, double edgeTime) {
    return verifyProperty(handle, kLeadingEdgeTime, edgeTime);
}
MARLIX_API double GenVerifyLeadingEdgeTimeEx(uint32_t handle, double edgeTime, uint32_t signalType, double frequency,
                                             double symmetry, double width, double trailingEdgeTime) {
    return verifyEdgeTimeFor(handle, kLeadingEdgeTime, kLeadingFor, edgeTime,
                             {signalType, frequency, symmetry, width, trailingEdgeTime});
}

MARLIX_API double GenGetTrailingEdgeTimeMin(uint32_t handle) {
    return getProperty(handle, kTrailingEdgeTime, kTrailingEdgeTime.min);
}
MARLIX_API double GenGetTrailingEdgeTimeMax(uint32_t handle) {
    return getProperty(handle, kTrailingEdgeTime, kTrailingEdgeTime.max);
}
MARLIX_API void GenGetTrailingEdgeTimeMinMaxEx(uint32_t handle, uint32_t signalType, double frequency,
                                               double symmetry, double width, double leadingEdgeTime,
                                               double* minimum, double* maximum) {
    getEdgeTimeLimitsFor(handle, kTrailingEdgeTime, kTrailingFor,
                         {signalType, frequency, symmetry, width, leadingEdgeTime}, minimum, maximum);
}
MARLIX_API double GenGetTrailingEdgeTime(uint32_t handle) {
    return getProperty(handle, kTrailingEdgeTime, kTrailingEdgeTime.get);
}
MARLIX_API double GenSetTrailingEdgeTime(uint32_t handle, double edgeTime) {
    return setProperty(handle, kTrailingEdgeTime, edgeTime);
}
MARLIX_API double GenVerifyTrailingEdgeTime(uint32_t handle, double edgeTime) {
    return verifyProperty(handle, kTrailingEdgeTime, edgeTime);
}
MARLIX_API double GenVerifyTrailingEdgeTimeEx(uint32_t handle, double edgeTime, uint32_t signalType,
                                              double frequency, double symmetry, double width,
                                              double leadingEdgeTime) {
    return verifyEdgeTimeFor(handle, kTrailingEdgeTime, kTrailingFor, edgeTime,
                             {signalType, frequency, symmetry, width, leadingEdgeTime});
}

MARLIX_API uint8_t GenHasFrequency(uint32_t handle) {
    return hasProperty(handle, kFrequency);
}
MARLIX_API uint8_t GenHasFrequencyEx(uint32_t handle, uint32_t frequencyMode, uint32_t signalType) {
    return withGenerator(handle, uint8_t{0}, [=](Generator& g) -> uint8_t {
        const auto type = signalTypeArgument(g, signalType);
        return type && frequencyModeArgument(g, *type, frequencyMode, true) &&
               propertyApplies(g, kFrequency, *type);
    });
}
MARLIX_API void GenGetFrequencyMinMaxEx(uint32_t handle, uint32_t frequencyMode, uint32_t signalType,
                                        double* minimum, double* maximum) {
    getPropertyLimitsFor(handle, minimum, maximum, frequencyArguments(frequencyMode, signalType), frequencyLimits);
}
MARLIX_API void GenGetFrequencyMinMax(uint32_t handle, uint32_t frequencyMode, double* minimum, double* maximum) {
    withGenerator(handle, [=](Generator& g) {
        const auto mode = enumIndexFromMask(frequencyMode, (1u << Marlix::kFrequencyModeCount) - 1);
        if (!mode || !supportedHere(Marlix::Common::hasBit(g.getFrequencyModes(), *mode)))
            return;
        writeUnlessNull(minimum, g.getFrequencyMinFor(*mode, g.getSignalType()));
        writeUnlessNull(maximum, g.getFrequencyMaxFor(*mode, g.getSignalType()));
    });
}
MARLIX_API double GenGetFrequencyMin(uint32_t handle) {
    return getProperty(handle, kFrequency, kFrequency.min);
}
MARLIX_API double GenGetFrequencyMax(uint32_t handle) {
    return getProperty(handle, kFrequency, kFrequency.max);
}
MARLIX_API double GenGetFrequency(uint32_t handle) {
    return getProperty(handle, kFrequency, kFrequency.get);
}
MARLIX_API double GenSetFrequency(uint32_t handle, double frequency) {
    return setProperty(handle, kFrequency, frequency);
}
MARLIX_API double GenVerifyFrequency(uint32_t handle, double frequency) {
    return verifyProperty(handle, kFrequency, frequency);
}
MARLIX_API double GenVerifyFrequencyEx2(uint32_t handle, double frequency, uint32_t frequencyMode,
                                        uint32_t signalType, uint64_t dataLength, double width) {
    const auto settings = [=](const Generator& g) -> std::optional<FrequencySettings> {
        const auto checked = frequencyArguments(frequencyMode, signalType)(g);
        if (checked && !widthValid(checked->signalType, width, frequency))
            return refused<FrequencySettings>();
        return checked;
    };
    return verifyPropertyFor(handle, kFrequency, frequency, settings, frequencyLimits,
                             [=](const Generator& g, const FrequencySettings& s) {
                                 return g.verifyFrequencyFor(frequency, s.frequencyMode, s.signalType, dataLength,
                                                             width);
                             });
}

}  // extern "C"
