/*
 * Moves values between a point's plain and processed fields, and derives impedance from the
 * processed magnitude.
 */
#include "core/datapoint.h"

#include <cmath>

void TData::ResetProcessed() {
    ProcessedMagnitude = Magnitude;
    ProcessedPhase = Phase;
    ProcessedU1 = U1;
    ProcessedU2 = U2;
}

void TData::ApplyProcessed() {
    Magnitude = ProcessedMagnitude;
    Phase = ProcessedPhase;
    U1 = ProcessedU1;
    U2 = ProcessedU2;
}

void TData::CalcImpedance(bool inputImpedance50) {
    const double termination = inputImpedance50 ? 50.0 : 1e6;
    // A magnitude of -20 gives Ratio 10 and, with 50 ohms, Impedance 450.
    Ratio = std::pow(10.0, -ProcessedMagnitude / 20.0);
    Impedance = (Ratio - 1.0) * termination;
    Admittance = Impedance > 0.0 ? 1.0 / Impedance : NotGiven();
}
