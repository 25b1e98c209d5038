#include "core/base/valuehelpers.h"

#include <cmath>

namespace {

// Beyond this distance the step loops would run long (or forever where 360 is below the
// spacing of doubles), so the whole turns are taken off at once first.
constexpr double kManyTurns = 360.0 * 1000;

// The exponent of the decade at or below x; floor, since truncation toward zero gives the
// decade above for x below 1.
bool decadeExponent(double x, double& exponent, bool& exact) {
    if (!(x > 0) || !std::isfinite(x))
        return false;
    const double logarithm = std::log10(x);
    exponent = std::floor(logarithm);
    exact = exponent == logarithm;
    return true;
}

}  // namespace

double DecadeBelow(double x) {
    double exponent = 0;
    bool exact = false;
    if (!decadeExponent(x, exponent, exact))
        return NAN;
    return exact ? x : std::pow(10.0, exponent);
}

double DecadeAbove(double x) {
    double exponent = 0;
    bool exact = false;
    if (!decadeExponent(x, exponent, exact))
        return NAN;
    return exact ? x : std::pow(10.0, exponent + 1);
}

void WrapPhase(double& phase) {
    if (!std::isfinite(phase))
        return;
    // fmod is exact, so the result equals what the steps alone would give.
    if (std::fabs(phase) > kManyTurns)
        phase = std::fmod(phase, 360.0);
    while (phase > 180)
        phase -= 360;
    while (phase < -180)
        phase += 360;
}

void UnwrapPhase(double& phase, double reference) {
    if (!std::isfinite(phase) || !std::isfinite(reference))
        return;
    if (std::fabs(reference - phase) > kManyTurns)
        phase = reference + std::fmod(phase - reference, 360.0);
    while (reference - phase > 180)
        phase += 360;
    while (reference - phase < -180)
        phase -= 360;
}

double CelsiusToFahrenheit(double x) {
    return std::isfinite(x) ? x * 9 / 5 + 32 : NAN;
}

double FahrenheitToCelsius(double x) {
    return std::isfinite(x) ? (x - 32) * 5 / 9 : NAN;
}
