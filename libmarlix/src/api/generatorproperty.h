#pragma once
// The rules every waveform property of a generator follows through its handle: where it applies,
// which requests make sense, and the Has, Get, Set and Verify functions built on them.
#include <cmath>
#include <cstdint>

#include "api/generatorcall.h"

namespace Marlix::Api {

enum class Domain { Any, NotNegative, Positive };

struct GeneratorProperty {
    uint32_t signalTypes;                                // the types that have the property
    uint32_t (Generator::*hardwareSignalTypes)() const;  // where the hardware narrows them; may be null
    double fallback;                                     // what a getter answers where it does not apply
    Domain domain;
    double (Generator::*get)() const;
    double (Generator::*min)() const;
    double (Generator::*max)() const;
    void (Generator::*set)(double);
    double (Generator::*verify)(double) const;
};

inline bool propertyApplies(const Generator& g, const GeneratorProperty& p, uint32_t signalType) {
    return isSignalTypeIn(p.signalTypes, signalType) &&
           (p.hardwareSignalTypes == nullptr || isSignalTypeIn((g.*p.hardwareSignalTypes)(), signalType));
}

// INVALID_VALUE for a request outside the property's domain. A NaN is left to the callers that
// refuse it: it compares false with every bound.
inline bool requestInDomain(Domain domain, double request) {
    const bool inside = domain == Domain::Any || (domain == Domain::NotNegative && !(request < 0)) ||
                        (domain == Domain::Positive && request > 0);
    if (!inside)
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return inside;
}

inline bool guardProperty(const Generator& g, const GeneratorProperty& p) {
    return supportedHere(propertyApplies(g, p, g.getSignalType()));
}

inline uint8_t hasProperty(uint32_t handle, const GeneratorProperty& p) {
    return withGenerator(handle, uint8_t{0},
                         [&](Generator& g) -> uint8_t { return propertyApplies(g, p, g.getSignalType()); });
}

inline uint8_t hasPropertyFor(uint32_t handle, const GeneratorProperty& p, uint32_t signalType) {
    return withGenerator(handle, uint8_t{0}, [&](Generator& g) -> uint8_t {
        const auto type = signalTypeArgument(g, signalType);
        return type && propertyApplies(g, p, *type);
    });
}

inline double getProperty(uint32_t handle, const GeneratorProperty& p, double (Generator::*read)() const) {
    return withGenerator(handle, p.fallback,
                         [&](Generator& g) { return guardProperty(g, p) ? (g.*read)() : p.fallback; });
}

inline double setProperty(uint32_t handle, const GeneratorProperty& p, double request) {
    return withGenerator(handle, p.fallback, [&](Generator& g) {
        if (!guardProperty(g, p))
            return p.fallback;
        if (!acceptNumber(request) || !requestInDomain(p.domain, request))
            return (g.*p.get)();
        (g.*p.set)(request);
        return reportSet(g, request, (g.*p.get)(), (g.*p.min)(), (g.*p.max)());
    });
}

inline double verifyProperty(uint32_t handle, const GeneratorProperty& p, double request) {
    return withGenerator(handle, p.fallback, [&](Generator& g) {
        if (!guardProperty(g, p))
            return p.fallback;
        if (!acceptNumber(request) || !requestInDomain(p.domain, request))
            return (g.*p.get)();
        return reportTaken(request, (g.*p.verify)(request), (g.*p.min)(), (g.*p.max)());
    });
}

// A signal-type argument (G5) of a property's Ex function; NOT_SUPPORTED where the property does
// not apply to that type.
inline std::optional<uint32_t> propertyTypeArgument(const Generator& g, const GeneratorProperty& p,
                                                    uint32_t signalType) {
    const auto type = signalTypeArgument(g, signalType);
    if (type && !supportedHere(propertyApplies(g, p, *type)))
        return std::nullopt;
    return type;
}

// The limits of a property for other settings, each written unless null. settings(g) checks the
// arguments and gives what limits(g, settings) needs, or nothing with the status set; limits
// gives {minimum, maximum}.
template <class Settings, class Limits>
void getPropertyLimitsFor(uint32_t handle, double* minimum, double* maximum, Settings settings,
                          Limits limits) {
    withGenerator(handle, [&](Generator& g) {
        const auto checked = settings(g);
        if (!checked)
            return;
        const auto [low, high] = limits(g, *checked);
        writeUnlessNull(minimum, low);
        writeUnlessNull(maximum, high);
    });
}

// What a request would become under other settings: settings and limits as above, verify(g,
// settings) the verified value. A request the setter refuses answers, as the setter does, the value
// in effect; a refused settings argument the fallback.
template <class Settings, class Limits, class Verify>
double verifyPropertyFor(uint32_t handle, const GeneratorProperty& p, double request, Settings settings,
                         Limits limits, Verify verify) {
    return withGenerator(handle, p.fallback, [&](Generator& g) {
        if (!acceptNumber(request) || !requestInDomain(p.domain, request))
            return (g.*p.get)();
        const auto checked = settings(g);
        if (!checked)
            return p.fallback;
        const auto [low, high] = limits(g, *checked);
        return reportTaken(request, verify(g, *checked), low, high);
    });
}

}  // namespace Marlix::Api
