#pragma once
// Runs one measurement as the program does, without a screen: the device thread on its own
// instrument, the point handlers, the transform, the data processing with the corrections, and
// the measurement run with a prompt that always starts. Shared by the sweep tool and the engine
// benchmark. The program's globals it needs are its own for the call; what was there before is
// put back afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/sweep/devicethread.h"
#include "core/sweep/measurement.h"
#include "core/document/measurementdata.h"
#include "core/sweep/pointhandlers.h"
#include "core/base/queuereceiver.h"

struct THeadlessSweepOptions {
    // Makes the instrument to measure with; without it, the simulated instrument.
    std::function<std::unique_ptr<TVK7Abstract>()> Instrument;
    std::optional<std::uint32_t> Seed;  // of the simulated instrument; the clock's without one
    // Factory calibration to correct with; the program folder's default one when empty.
    std::string CalibrationFile;
    TDeviceThreadTiming Timing;
};

struct THeadlessSweepReport {
    std::uint8_t Result = kResultNone;  // the measurement run's result
    std::int32_t Points = 0;            // stored in the measurement
    double WallSeconds = 0.0;           // of the run (the zero calibration included)
    double WaitSeconds = 0.0;           // of the device thread's deliberate waits within it
    double InterfaceSeconds = 0.0;      // handling the thread's messages: transform, corrections, storing
    std::int32_t SmoothingWindow = 1;   // over which the measurement's points were smoothed
    std::string Error;                  // why nothing ran, when something could not be set up
};

// Measures into measurement with its own set-up (a zero calibration first when it asks for one).
THeadlessSweepReport RunHeadlessSweep(TMeasurementData& measurement, const THeadlessSweepOptions& options);

// A pump over a bus queue: registered on the bus for its lifetime, it hands every message to the
// point handlers, waiting up to 10 ms for one when none is pending. It also records the serial
// number the device thread reports into the current measurement, as the measurement page does.
class TQueuePump : public TMessagePump {
  public:
    explicit TQueuePump(TSweepMessageHandler& handler);
    ~TQueuePump() override;
    TQueuePump(const TQueuePump&) = delete;
    TQueuePump& operator=(const TQueuePump&) = delete;

    void ProcessMessages() override;
    double GetHandlingSeconds() const { return handlingSeconds_; }

  private:
    TSweepMessageHandler& handler_;
    QueueReceiver queue_;
    double handlingSeconds_ = 0.0;
};
