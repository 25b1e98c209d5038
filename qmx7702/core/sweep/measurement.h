#pragma once
// One factory calibration, or one measurement of CurrentMeasurement preceded by a zero calibration
// when its set-up asks for one, run on the device thread. Before each sweep the user is prompted
// to connect the probes; while a sweep runs the caller's message loop is kept turning, so the
// per-point chain, the charts and the buttons go on working.
#include <cstdint>

// The modal prompt before a sweep (the measurement page's dialog, or an automatic answer).
class TMeasPrompt {
  public:
    virtual ~TMeasPrompt() = default;
    // Mode 1 factory calibration (adjustment: a probe adjustment), 2 zero calibration,
    // 3 measurement. True when the user started, or chose "Use Last".
    virtual bool Execute(std::uint8_t mode, bool adjustment) = 0;
    // The last Execute was closed with "Use Last".
    virtual bool UseLast() const = 0;
};

// Handles what the user-interface thread has pending, waiting briefly for more when nothing is.
class TMessagePump {
  public:
    virtual ~TMessagePump() = default;
    virtual void ProcessMessages() = 0;
};

class TMeasurement {
  public:
    TMeasurement(TMeasPrompt& prompt, TMessagePump& pump) : prompt_(prompt), pump_(pump) {}

    // Each returns the run result of the device thread (1 done, 2 stopped or prompt cancelled,
    // 3..8 failures), or 0 when no run could be started: the thread refused the mode or set-up,
    // or another run is still being awaited (the pump may run handlers that try to start one).
    // The service window finishes a factory calibration itself with the result.
    std::uint8_t RunFactoryCalibration(bool adjustment);
    std::uint8_t RunMeasurement();
    // One sweep of Mode; the series of the mode is finished when all points were measured.
    std::uint8_t Run();
    // While a run is awaited, its pump runs every handler; they must not start another run or
    // touch the series it fills.
    static bool RunAwaited();

    std::uint8_t Mode = 0;  // 0 none, 1 factory calibration, 2 zero calibration, 3 measurement

  private:
    TMeasPrompt& prompt_;
    TMessagePump& pump_;
};
