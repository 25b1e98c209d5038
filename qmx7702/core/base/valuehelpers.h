#pragma once
// Axis decades, phase angles and temperatures.

// The decade at or below x (0.05 -> 0.01, 300 -> 100) and the one above it (0.05 -> 0.1,
// 300 -> 1000); x itself when it is a power of ten. NaN for x not above 0 or not finite.
double DecadeBelow(double x);
double DecadeAbove(double x);

// Brings a phase in degrees into -180..+180 by steps of 360; both ends stay as they are.
// NaN and infinities are left unchanged.
void WrapPhase(double& phase);
// Shifts the phase by steps of 360 until it lies within 180 of reference. Left unchanged when
// either is NaN or infinite.
void UnwrapPhase(double& phase, double reference);

// NaN for a NaN or infinite input.
double CelsiusToFahrenheit(double x);
double FahrenheitToCelsius(double x);
