// The sweep engine's cost per frequency point, from a short simulated measurement run as the
// program runs it, in three figures that do not overlap:
//   interface_us_per_point  the interface side handling the thread's messages: transform,
//                           corrections, smoothing, storing the point
//   device_us_per_point     the device thread's own work: wall time less its deliberate waits
//                           (settling, amplitude ramps, waiting for a record to be taken, during
//                           which the interface side works) and less the sample synthesis
//   synthesis_us_per_point  the simulated instrument making its sample records
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/datetime.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/neutralcalibration.h"

namespace {

// The neutral calibration the program folder ships, so the run corrects as the program does
// without needing the program folder.
class NeutralCalibrationFile {
  public:
    NeutralCalibrationFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("engine_bench_" + std::to_string(getpid()) + ".qvdc"))
                    .string()) {
        saved_ = MakeNeutralCalibration(Now()).SaveToFile(path_);
    }
    ~NeutralCalibrationFile() { std::filesystem::remove(path_); }

    const std::string& path() const { return path_; }
    bool saved() const { return saved_; }

  private:
    std::string path_;
    bool saved_ = false;
};

// A logarithmic sweep from 1 kHz (short ramps) to 1 MHz.
void BM_EngineCostPerPoint(benchmark::State& state) {
    const NeutralCalibrationFile calibration;
    if (!calibration.saved()) {
        state.SkipWithError("the calibration file could not be written");
        return;
    }
    THeadlessSweepOptions options;
    options.Seed = 7;
    options.CalibrationFile = calibration.path();
    double interfaceSeconds = 0.0;
    double deviceSeconds = 0.0;
    double synthesisSeconds = 0.0;
    double wallSeconds = 0.0;
    std::int64_t points = 0;
    for (auto _ : state) {
        TMeasurementData measurement;
        measurement.Config.SetStages({{1e3, 1e6, 1, static_cast<std::uint16_t>(state.range(0))}});
        const THeadlessSweepReport report = RunHeadlessSweep(measurement, options);
        if (report.Result != kResultDone) {
            state.SkipWithError("the sweep did not complete");
            return;
        }
        interfaceSeconds += report.InterfaceSeconds;
        deviceSeconds += report.WallSeconds - report.WaitSeconds - report.SynthesisSeconds;
        synthesisSeconds += report.SynthesisSeconds;
        wallSeconds += report.WallSeconds;
        points += report.Points;
    }
    const auto perPoint = [&](double seconds) { return 1e6 * seconds / static_cast<double>(points); };
    state.counters["interface_us_per_point"] = perPoint(interfaceSeconds);
    state.counters["device_us_per_point"] = perPoint(deviceSeconds);
    state.counters["synthesis_us_per_point"] = perPoint(synthesisSeconds);
    state.counters["wall_us_per_point"] = perPoint(wallSeconds);
}

}  // namespace

BENCHMARK(BM_EngineCostPerPoint)->Arg(200)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
