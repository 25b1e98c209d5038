/*
 * Builds the core's global objects and takes them down again in reverse. The device thread is made
 * last and freed first, so the other objects exist for as long as the thread does.
 */
#include "core/program/programglobals.h"

#include <utility>

#include "core/analysis/analysisdata.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/sweep/dataprocessing.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/transform.h"

void CreateProgramGlobals(std::unique_ptr<TVK7Abstract> instrument, TNotifyWindow window) {
    DataProcessing = std::make_unique<TDataProcessing>();
    TestData = std::make_unique<TTestData>();
    AnalysisData = std::make_unique<TAnalysisData>();
    FactCalibrationData = std::make_unique<TFactCalibrationData>();
    ZeroCalibrationData = std::make_unique<TZeroCalibrationData>();
    SystemData = std::make_unique<TSystemData>();
    Transform = std::make_unique<TTransform>();
    // Ownership of the instrument passes to the device thread here, so it is released with the
    // thread.
    DevThread = std::make_unique<TDeviceThread>(std::move(instrument), window);
}

void FreeProgramGlobals() {
    // The thread's destructor terminates, resumes and joins it before anything it reads goes.
    DevThread.reset();
    Transform.reset();
    SystemData.reset();
    ZeroCalibrationData.reset();
    FactCalibrationData.reset();
    AnalysisData.reset();
    // Cleared before the test document goes, so that the pointer does not outlive the measurement
    // it refers to.
    CurrentMeasurement = nullptr;
    TestData.reset();
    DataProcessing.reset();
}
