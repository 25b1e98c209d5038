/*
 * Runs sweeps on the device thread and holds the caller until they end, pumping messages
 * meanwhile. RunFactoryCalibration and RunMeasurement prompt the user, prepare the series to be
 * filled and set Mode, then hand over to Run. Run passes the mode and set-up to the thread,
 * resumes it, waits until it suspends and closes the series through DataProcessing only when the
 * result is kResultDone. The thread, the records and DataProcessing are shared globals, checked
 * for null before a run uses them.
 */
#include "core/sweep/measurement.h"

#include <string>

#include "core/sweep/dataprocessing.h"
#include "core/sweep/devicethread.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/base/log.h"
#include "core/sweep/runmode.h"
#include "core/document/testdata.h"
#include "core/calibration/zerocalibrationdata.h"

namespace {

// One run at a time in the whole program: while one is awaited, handlers run from the pump,
// and a run they started would take over the thread and the series the first one is filling.
bool runAwaited = false;

class TAwaitedRun {
  public:
    // Tied to scope, so the flag is cleared on an exception from the pump as well as on a normal
    // return.
    TAwaitedRun() { runAwaited = true; }
    ~TAwaitedRun() { runAwaited = false; }
    // A copy's destructor would clear the flag while the first object is still waiting.
    TAwaitedRun(const TAwaitedRun&) = delete;
    TAwaitedRun& operator=(const TAwaitedRun&) = delete;
};

bool refusedWhileAwaited(const char* operation) {
    if (runAwaited)
        LogWarning(std::string("TMeasurement.") + operation + "() -> a run is already under way");
    return runAwaited;
}

bool present(const char* operation, bool everythingThere) {
    if (!everythingThere)
        LogError(std::string("TMeasurement.") + operation + "() -> the program's objects are not set up");
    return everythingThere;
}

// The prompt's event loop runs every handler, and one of them may have deleted the record.
bool recordStillThere() {
    return present("RunMeasurement", CurrentMeasurement != nullptr);
}

void finishSeries(std::uint8_t mode) {
    if (!present("Run", DataProcessing != nullptr))
        return;
    if (mode == kRunFactoryCalibration)
        DataProcessing->CompleteFactoryCalibration();
    else if (mode == kRunZeroCalibration)
        DataProcessing->FinishZeroCalibration();
    else if (mode == kRunMeasurement)
        DataProcessing->FinishMeasurement();
}

}  // namespace

bool TMeasurement::RunAwaited() {
    return runAwaited;
}

std::uint8_t TMeasurement::RunFactoryCalibration(bool adjustment) {
    if (refusedWhileAwaited("RunFactoryCalibration") ||
        !present("RunFactoryCalibration", FactCalibrationData != nullptr))
        return kResultNone;
    // Asked before the reset below, so cancelling leaves the existing calibration as it was.
    if (!prompt_.Execute(kRunFactoryCalibration, adjustment))
        return kResultStopped;
    Mode = kRunFactoryCalibration;
    FactCalibrationData->Reset();
    FactCalibrationData->Valid = false;
    return Run();
}

std::uint8_t TMeasurement::RunMeasurement() {
    if (refusedWhileAwaited("RunMeasurement") ||
        !present("RunMeasurement", CurrentMeasurement && FactCalibrationData && ZeroCalibrationData))
        return kResultNone;
    // Starts as done so that a set-up without zero calibration, or a prompt closed with "Use
    // Last", goes straight on to the measurement.
    std::uint8_t result = kResultDone;
    if (CurrentMeasurement->Config.ZeroCalibration) {
        if (!prompt_.Execute(kRunZeroCalibration, false)) {
            result = kResultStopped;
        } else if (!recordStillThere()) {
            return kResultNone;
        } else if (!prompt_.UseLast()) {
            FactCalibrationData->ResetCursor();
            Mode = kRunZeroCalibration;
            ZeroCalibrationData->AssignConfig(CurrentMeasurement->Config);
            // Invalid while the sweep refills it; only a result of kResultDone makes it valid
            // again, so a stopped run leaves it unusable.
            ZeroCalibrationData->Valid = false;
            result = Run();
            ZeroCalibrationData->Valid = result == kResultDone;
        }
    }
    if (result != kResultDone)
        return result;
    if (!prompt_.Execute(kRunMeasurement, false))
        return kResultStopped;
    if (!recordStillThere())
        return kResultNone;
    FactCalibrationData->ResetCursor();
    ZeroCalibrationData->ResetCursor();
    Mode = kRunMeasurement;
    CurrentMeasurement->ClearPoints();
    return Run();
}

std::uint8_t TMeasurement::Run() {
    if (refusedWhileAwaited("Run") || !present("Run", DevThread != nullptr))
        return kResultNone;
    // A factory calibration needs no measurement record, so both the null check and SetConfig are
    // skipped for it.
    const bool needsConfig = Mode != kRunFactoryCalibration;
    if (needsConfig && !present("Run", CurrentMeasurement != nullptr))
        return kResultNone;
    if (!DevThread->SetMode(Mode) || (needsConfig && !DevThread->SetConfig(CurrentMeasurement->Config)))
        return kResultNone;
    // Set only once nothing can refuse the run, and held until return, so finishSeries is covered
    // too.
    const TAwaitedRun awaited;
    // The state has to be in place before Resume wakes the thread.
    DevThread->SetNextState(kStatePreparing);
    DevThread->Resume();
    while (!DevThread->IsSuspended())
        pump_.ProcessMessages();
    const std::uint8_t result = DevThread->GetResult();
    if (result == kResultDone)
        finishSeries(Mode);
    return result;
}
