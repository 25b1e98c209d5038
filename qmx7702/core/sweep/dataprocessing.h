#pragma once
// Stores each finished frequency point of a sweep into the factory calibration, the zero
// calibration or the current measurement, corrects it by the calibrations that apply and smooths
// with a running window; at the end of a complete run it makes the smoothed values final.
// Works on the globals Transform, FactCalibrationData, ZeroCalibrationData, CurrentMeasurement and
// SystemData, in the user-interface thread.
#include <memory>

class TDataProcessing {
  public:
    // One point from the transform's means and record header. The running window is centred,
    // so the point posted as stored (WM_POINT_DATA 6, 7 or 8) lags the acquisition by half the
    // window, and nothing is posted while that index is still negative.
    void AddFactoryCalibrationPoint();
    void AddZeroCalibrationPoint();
    void AddMeasurementPoint();

    // After a run that ended with all points: smooth the whole series, make the processed values
    // the stored ones, compute impedances and post WM_RUN_DONE (1, 2 or 3).
    void CompleteFactoryCalibration();
    void FinishZeroCalibration();
    void FinishMeasurement();
};

// Created by the main window (and by the headless sweep runner).
extern std::unique_ptr<TDataProcessing> DataProcessing;
