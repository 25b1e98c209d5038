// The shipped series RLC sweep of 200 points through the built library on the emulated VK7, once
// with the scenario's clock jumping (TimeScale=0) and once in real time (TimeScale=1), against its
// physical bound: what a real instrument would take for the same acquisitions, from the
// emulator's set-up log (every acquisition's record length over its sample frequency, and the
// emulated seconds from arming to each trigger, as an instrument triggering on the signal waits
// for it), plus the program's deliberate waits. Per run:
//   wall_s     the sweep's wall time
//   bound_s    the physical bound
//   trigger_s  the trigger waits within it
//   ratio      wall_s / bound_s
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "core/base/datetime.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/neutralcalibration.h"
#include "core/sweep/vk7hardware.h"

namespace {

namespace fs = std::filesystem;

// Settings, data, calibration, scenario and log of the run, removed after it.
class RunFolder {
  public:
    RunFolder() {
        std::string pattern = (fs::temp_directory_path() / "emulatedsweep-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root_ = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!root_.empty())
            fs::remove_all(root_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool made() const { return !root_.empty(); }
    std::string file(const std::string& name) const { return (root_ / name).string(); }

  private:
    fs::path root_;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Emulated seconds the VK7 measured: record over sample frequency of each accepted set-up, and
// the waits from arming to each trigger.
struct AcquisitionSeconds {
    double records = 0.0;
    double triggerWaits = 0.0;
};

AcquisitionSeconds acquisitionSeconds(const std::string& log) {
    std::ifstream in(log);
    const std::regex accepted(R"(accepted=1 .*sample_hz=([0-9.]+) record=(\d+))");
    const std::regex trigger(R"(trigger_wait_s=([0-9.]+))");
    AcquisitionSeconds seconds;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, accepted))
            seconds.records += std::stod(m[2].str()) / std::stod(m[1].str());
        else if (std::regex_search(line, m, trigger))
            seconds.triggerWaits += std::stod(m[1].str());
    }
    return seconds;
}

void BM_SeriesRlcSweepAgainstItsPhysicalBound(benchmark::State& state) {
    const RunFolder folder;
    if (!folder.made()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // A program folder the caller names wins: a saved build measures against this one.
    setenv("QMX7702_PROGRAM_DIR", QMX_BENCH_PROGRAM_DIR, 0);
    setenv("QMX7702_CONFIG_DIR", folder.file("").c_str(), 1);
    setenv("QMX7702_DATA_DIR", folder.file("").c_str(), 1);
    const std::string calibration = folder.file("neutral.qvdc");
    const std::string log = folder.file("setups.log");
    const std::string scenario = folder.file("scenario.ini");
    // The scenario's instrument section is its last: the set-up log and the time scale go there.
    std::string text = std::regex_replace(readAll(QMX_BENCH_SCENARIO), std::regex("\n(SetUpLogFile|TimeScale)=[^\r\n]*"), "");
    text += "\nSetUpLogFile=" + log + "\nTimeScale=" + std::to_string(state.range(0)) + "\n";
    if (!MakeNeutralCalibration(Now()).SaveToFile(calibration) || !(std::ofstream(scenario) << text)) {
        state.SkipWithError("the run's files could not be written");
        return;
    }
    setenv("LIBMARLIX_EMULATOR", scenario.c_str(), 1);

    THeadlessSweepOptions options;
    options.Instrument = [] { return std::make_unique<TVK7Hardware>(); };
    options.CalibrationFile = calibration;
    double wall = 0.0;
    double bound = 0.0;
    double triggerWaits = 0.0;
    for (auto _ : state) {
        fs::remove(log);
        TMeasurementData measurement;
        measurement.Config.SetStages({{20.0, 2e6, 1, 200}});
        measurement.Config.Voltage = 10.0;
        const THeadlessSweepReport report = RunHeadlessSweep(measurement, options);
        if (report.Result != kResultDone || report.Points != 200) {
            state.SkipWithError(("the sweep did not complete: " + report.Error).c_str());
            return;
        }
        const AcquisitionSeconds measured = acquisitionSeconds(log);
        wall += report.WallSeconds;
        bound += measured.records + measured.triggerWaits + report.WaitSeconds;
        triggerWaits += measured.triggerWaits;
    }
    unsetenv("LIBMARLIX_EMULATOR");
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = bound;
    state.counters["trigger_s"] = triggerWaits;
    state.counters["ratio"] = wall / bound;
}

}  // namespace

BENCHMARK(BM_SeriesRlcSweepAgainstItsPhysicalBound)
    ->ArgName("TimeScale")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
