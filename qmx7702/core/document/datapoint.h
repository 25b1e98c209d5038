#pragma once
// One frequency point of a sweep. The raw values are what files store; the processed values
// (corrected, smoothed or filtered) are what the pages draw, and a NaN there marks a point the
// spike filter removed. Impedance, admittance and ratio follow from the processed gain.
#include "core/base/notgiven.h"

struct TData {
    double Frequency = 0.0;  // Hz
    double Magnitude = 0.0;  // raw gain, dB: 20 · lg(receiver / source)
    double Phase = 0.0;      // raw phase difference, degrees
    double U1 = 1.0;         // raw source voltage, volts RMS
    double U2 = 1.0;         // raw receiver voltage, volts RMS
    double ProcessedMagnitude = 0.0;
    double ProcessedPhase = 0.0;
    double ProcessedU1 = 1.0;
    double ProcessedU2 = 1.0;
    double Impedance = 0.0;          // ohms
    double Admittance = NotGiven();  // siemens; NaN unless the impedance is positive
    double Ratio = 1.0;              // source over receiver voltage

    // Processed := raw.
    void ResetProcessed();
    // Raw := processed, making the processed values the stored ones.
    void ApplyProcessed();
    // The receiver input terminates the source lead with 50 Ω when the flag is set, else 1 MΩ.
    void CalcImpedance(bool inputImpedance50);

    // The binary record holds the five raw values; reading sets the processed ones from them.
    bool WriteToFile() const;
    bool ReadFromFile();
};
