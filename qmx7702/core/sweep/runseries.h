#pragma once
// What a run of each mode fills and spans, for the windows that draw a run as it goes.
#include <cstdint>
#include <optional>

class TDataSeries;

// The series a run of the mode (1 factory calibration, 2 zero calibration, 3 measurement)
// stores its points in; none while that object does not exist.
const TDataSeries* RunSeries(std::uint8_t runMode);

struct TRunSweep {
    double Start = 0.0;  // Hz
    double Stop = 0.0;
    bool Logarithmic = true;
};

// A factory calibration sweeps the calibration's own range and spacing; every other run the
// current measurement's set-up, logarithmic unless every stage is linear. None without the
// object or with a range that is no span.
std::optional<TRunSweep> RunSweep(std::uint8_t runMode);
