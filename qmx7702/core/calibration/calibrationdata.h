#pragma once
// A calibration: a series of points recorded with a known generator amplitude, and the two ways
// a measured point is corrected by it. The factory calibration corrects by interpolating at the
// point's frequency, the zero calibration by the point of the same index.
#include <cstdint>

#include "core/document/dataseries.h"

// The RMS value of a sine of this peak-to-peak amplitude: the voltage the corrections
// normalise U1 and U2 to.
double RmsOfPeakToPeak(double amplitude);

class TCalibrationData {
  public:
    bool Valid = false;               // may be applied; false from the start of its run
    double Amplitude = 0.0;           // generator amplitude of the calibration sweep, volts peak to peak
    std::uint8_t InputImpedance = 1;  // 1 = 50 Ω, 0 = 1 MΩ receiver termination
    TDataSeries Series;

    // Done before each run that applies the calibration: the interpolation search starts over.
    void ResetCursor() { cursor_ = 0; }

    std::int32_t GetCount() const { return Series.GetCount(); }
    void AddPoint(double frequency, double magnitude, double phase, double u1, double u2) {
        Series.AddPoint(frequency, magnitude, phase, u1, u2);
    }
    TData* GetPoint(std::int32_t index) { return Series.GetPoint(index); }
    const TData* GetPoint(std::int32_t index) const { return Series.GetPoint(index); }
    TData* GetLastPoint() { return Series.GetLastPoint(); }
    const TData* GetLastPoint() const { return Series.GetLastPoint(); }

    // Corrects the raw values of point by the calibration interpolated at frequency. The search
    // only moves forward, so the points of one run must come in rising frequency; a frequency
    // below the current interval or above the last calibration point is left uncorrected, as is
    // every point while the calibration holds fewer than two points.
    void Correct(TData& point, double frequency);
    // Corrects the raw values of point by calibration point index; left uncorrected when the
    // calibration has no such point.
    void CorrectByIndex(std::int32_t index, TData& point) const;

    void Smooth(std::int32_t window) { Series.Smooth(window); }
    void SmoothPoint(std::int32_t index, std::int32_t window) { Series.SmoothPoint(index, window); }
    void ApplyProcessed() { Series.ApplyProcessed(); }
    void CalcImpedance() { Series.CalcImpedance(InputImpedance != 0); }

  private:
    // Subtracts the calibration's gain and phase and scales the voltages to the calibration
    // amplitude's RMS value.
    void ApplyCorrection(TData& point, double magnitude, double phase, double u1, double u2) const;

    std::int32_t cursor_ = 0;  // index of the calibration interval the last point fell into
};
