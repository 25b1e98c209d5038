/*
 * Keeps the raw and processed halves of a point in step and derives its impedance values. Reading
 * a record fills the raw half and then resets the processed one.
 */
#include "core/document/datapoint.h"

#include <cmath>

#include "core/base/datafile.h"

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
    // At -20 dB the ratio is 10, so a 50 ohm termination gives (10 - 1) * 50 = 450 ohms.
    Ratio = std::pow(10.0, -ProcessedMagnitude / 20.0);
    Impedance = (Ratio - 1.0) * termination;
    // The comparison is also false for a NaN impedance.
    Admittance = Impedance > 0.0 ? 1.0 / Impedance : NotGiven();
}

bool TData::WriteToFile() const {
    return WriteDouble(Frequency) && WriteDouble(Magnitude) && WriteDouble(Phase) && WriteDouble(U1) &&
           WriteDouble(U2);
}

bool TData::ReadFromFile() {
    if (!(ReadDouble(Frequency) && ReadDouble(Magnitude) && ReadDouble(Phase) && ReadDouble(U1) &&
          ReadDouble(U2)))
        return false;
    ResetProcessed();
    return true;
}
