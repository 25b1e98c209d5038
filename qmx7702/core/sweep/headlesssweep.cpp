/*
 * Runs a sweep without a user interface and reports its result, point count and timings.
 * RunHeadlessSweep loads the factory calibration, then puts its own objects into the program's
 * globals, the device thread last, with the caller's measurement as the current one. TMeasurement
 * drives the run, while TQueuePump takes the bus messages and passes them to the message handler.
 * The queue has to be pumped throughout: the device thread waits for its records to be taken and
 * ends the run with a failure when that takes too long.
 */
#include "core/sweep/headlesssweep.h"

#include <chrono>
#include <memory>
#include <utility>

#include "core/sweep/dataprocessing.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/base/folders.h"
#include "core/base/messagebus.h"
#include "core/sweep/runmode.h"
#include "core/base/swappedglobal.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/base/topics.h"
#include "core/sweep/transform.h"
#include "core/sweep/vk7simulation.h"
#include "core/calibration/zerocalibrationdata.h"

namespace {

constexpr std::chrono::milliseconds kPumpWait{10};

// Nobody is there to answer, so each question to start is answered with yes.
class TAlwaysStartPrompt : public TMeasPrompt {
  public:
    bool Execute(std::uint8_t, bool) override { return true; }
    bool UseLast() const override { return false; }
};

std::unique_ptr<TVK7Abstract> makeInstrument(const THeadlessSweepOptions& options) {
    if (options.Instrument)
        return options.Instrument();
    const auto& seed = options.Seed;
    // The test is for the presence of a seed, so a given seed of 0 is used too.
    return seed ? std::make_unique<TVK7Simulation>(*seed) : std::make_unique<TVK7Simulation>();
}

std::unique_ptr<TFactCalibrationData> loadCalibration(const std::string& path) {
    auto calibration = std::make_unique<TFactCalibrationData>();
    if (!calibration->LoadFromFile(path))
        return nullptr;
    calibration->Valid = true;
    return calibration;
}

}  // namespace

TQueuePump::TQueuePump(TSweepMessageHandler& handler) : handler_(handler) {
    // The bus gets the address of the member queue, so the pump has to stay in place until its
    // destructor takes the queue off again.
    RegisterWindow(&queue_, true);
}

TQueuePump::~TQueuePump() {
    RegisterWindow(&queue_, false);
}

void TQueuePump::ProcessMessages() {
    for (const BusMessage& message : queue_.take(kPumpWait)) {
        const auto mode = static_cast<std::uint8_t>(message.lparam & 0xFFu);
        // PrepareMeasurement sends the serial number as wparam and the run mode as lparam. The
        // number is stored before the handler runs, so the handler already finds it in the
        // measurement; a factory calibration leaves it alone.
        if (message.topic == WM_DEVICE_READY && CurrentMeasurement &&
            (mode == kRunZeroCalibration || mode == kRunMeasurement))
            CurrentMeasurement->InstrumentSN = std::to_string(message.wparam);
        // The clock starts after the messages were taken, so the time spent waiting for them is
        // not counted as handling.
        const auto start = std::chrono::steady_clock::now();
        handler_.HandleMessage(message.topic, message.wparam, message.lparam);
        handlingSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

THeadlessSweepReport RunHeadlessSweep(TMeasurementData& measurement, const THeadlessSweepOptions& options) {
    THeadlessSweepReport report;
    const std::string calibrationFile =
        options.CalibrationFile.empty() ? GetDefaultCalibrationFileName() : options.CalibrationFile;
    std::unique_ptr<TFactCalibrationData> calibration = loadCalibration(calibrationFile);
    if (!calibration) {
        // Returning here happens before the first global is replaced, so a bad file leaves the
        // program's objects untouched.
        report.Error = calibrationFile + ": not a readable calibration file";
        return report;
    }

    // Declared in the order the program creates them; the device thread goes first at the end.
    const TSwappedGlobal systemData(SystemData, std::make_unique<TSystemData>());
    const TSwappedGlobal transform(Transform, std::make_unique<TTransform>());
    const TSwappedGlobal factoryCalibration(FactCalibrationData, std::move(calibration));
    const TSwappedGlobal zeroCalibration(ZeroCalibrationData, std::make_unique<TZeroCalibrationData>());
    const TSwappedGlobal dataProcessing(DataProcessing, std::make_unique<TDataProcessing>());
    const TSwappedGlobal current(CurrentMeasurement, &measurement);
    const TSwappedGlobal deviceThread(
        DevThread,
        std::make_unique<TDeviceThread>(makeInstrument(options), TNotifyWindow{0}, options.Timing));

    // The pump and the run keep using these two, so they are declared outside the block and
    // outlive both.
    TSweepMessageHandler handler;
    TAlwaysStartPrompt prompt;
    {
        // Off the bus before the device thread is shut down.
        TQueuePump pump(handler);
        TMeasurement run(prompt, pump);
        const auto start = std::chrono::steady_clock::now();
        report.Result = run.RunMeasurement();
        report.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report.InterfaceSeconds = pump.GetHandlingSeconds();
    }
    // The thread is this call's own, so its total covers the zero calibration and the measurement.
    report.WaitSeconds = DevThread->GetWaitSeconds();
    // Read while this call's own SystemData is still in place; it goes away with the swapped
    // globals on return.
    report.SmoothingWindow = SystemData->SamplingPara.SmingPntsM;
    report.Points = measurement.GetPointCount();
    return report;
}
