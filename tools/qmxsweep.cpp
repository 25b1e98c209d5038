// Runs one measurement as the program does, against the simulated instrument or through the
// instrument library, and saves it.
//   qmxsweep [--seed N | --library | --emulator SCENARIO [--compare]] [--voltage V]
//            [--stage START:STOP:log|lin:POINTS]... [--zero-cal] [--calibration FILE] --out FILE.qvm
// --library measures with the program folder's "libmarlix.so"; --emulator does so with
// LIBMARLIX_EMULATOR naming SCENARIO, and --compare then compares the stored points with the
// response of the scenario's circuit (qmxsweep_reference.h), printed before the last line.
// Without --stage the sweep is the program folder's "Default.cfg"; without --calibration the
// points are corrected by the program folder's "QMX7702.qvdc". The program folder is
// QMX7702_PROGRAM_DIR, else "../bin" beside this tool (where the build puts the data files). The
// user's configuration is never read: unless QMX7702_CONFIG_DIR and QMX7702_DATA_DIR are given,
// both are temporary folders removed at the end.
// Prints "result=R points=N wall_s=W waits_s=S" last (R as the device thread reports it: 1 all
// points, 2 stopped, 3..8 instrument or hand-over failures). Errors go to stderr, among them
// "save failed: FILE: why" when a complete measurement could not be saved. Status 0 when all
// points were measured and saved (and, with --compare, the verdict passed), 1 otherwise, 2 for
// arguments outside what the tool or the instrument can do, named on stderr: among them unknown
// arguments, a sweep of more points than a measurement holds and an --out whose folder cannot take
// the file, found before anything runs.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/sweepplanner.h"
#include "core/sweep/vk7hardware.h"
#include "core/document/measconfig.h"
#include "core/base/numbertext.h"
#include "core/document/testdata.h"
#include "core/base/userdialogs.h"
#include "programfolder.h"
#include "qmxsweep_reference.h"

namespace {

namespace fs = std::filesystem;

struct TArguments {
    std::optional<std::uint32_t> seed;
    std::string seedText;
    bool library = false;
    std::string scenario;
    std::optional<Marlix::Emulator::Circuit> circuit;  // of the scenario, to compare with
    bool compare = false;
    std::optional<double> voltage;
    std::vector<TSweepStage> stages;
    bool zeroCalibration = false;
    std::string calibrationFile;
    std::string out;

    bool throughLibrary() const { return library || !scenario.empty(); }
};

// Whatever the loaders would have shown in a box goes to stderr.
class TStderrDialogs : public HeadlessDialogs {
  public:
    void ShowMessage(TMessageKind, const std::string& text) override {
        std::cerr << "qmxsweep: " << text << '\n';
    }
    bool AskYesNo(TMessageKind, const std::string& text) override {
        std::cerr << "qmxsweep: " << text << '\n';
        return false;
    }
};

// The switch an option without a value sets; null for any other option.
bool* flagOf(const std::string& option, TArguments& arguments) {
    if (option == "--zero-cal")
        return &arguments.zeroCalibration;
    if (option == "--library")
        return &arguments.library;
    if (option == "--compare")
        return &arguments.compare;
    return nullptr;
}

template <typename Number>
bool parseNumber(const std::string& text, Number& value) {
    const std::optional<Number> number = ParseWholeNumber<Number>(text);
    value = number.value_or(Number{});
    return number.has_value();
}

bool parsePositive(const std::string& text, double& value) {
    return parseNumber(text, value) && std::isfinite(value) && value > 0;
}

std::vector<std::string> splitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Why the argument is not something the instrument can do; empty when it is.
std::string stageProblem(const std::string& text, TSweepStage& stage) {
    const std::vector<std::string> parts = splitColons(text);
    if (parts.size() != 4 || (parts[2] != "log" && parts[2] != "lin"))
        return "not START:STOP:log|lin:POINTS";
    stage.SweepModeLog = parts[2] == "log" ? 1 : 0;
    if (!parsePositive(parts[0], stage.StartFrequency) || !parsePositive(parts[1], stage.StopFrequency))
        return "START and STOP are frequencies in Hz";
    if (!parseNumber(parts[3], stage.PointsPerSweep) || stage.PointsPerSweep == 0)
        return "POINTS is a whole number from 1 to 65535";
    for (const double f : {stage.StartFrequency, stage.StopFrequency})
        if (f < kLowestFrequency || f > kHighestFrequency)
            return "the instrument sweeps from " + FormatNumber(kLowestFrequency) + " Hz to " +
                   FormatNumber(kHighestFrequency) + " Hz";
    if (stage.StopFrequency < stage.StartFrequency)
        return "the sweep rises: STOP is not below START";
    return "";
}

std::string voltageProblem(const std::string& text, double& voltage) {
    if (!parsePositive(text, voltage))
        return "not a voltage";
    if (voltage < kLowestAmplitude || voltage > kHighestAmplitude)
        return "the generator gives " + FormatNumber(kLowestAmplitude) + " to " + FormatNumber(kHighestAmplitude) +
               " V peak to peak";
    return "";
}

bool takesValue(const std::string& option) {
    for (const char* known : {"--seed", "--emulator", "--voltage", "--stage", "--calibration", "--out"})
        if (option == known)
            return true;
    return false;
}

// Why the measurement could not be saved there; empty when a file can be written in its folder.
std::string outProblem(const std::string& path) {
    std::error_code ignored;
    if (fs::is_directory(path, ignored))
        return "is a folder";
    const fs::path parent = fs::path(path).parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    if (!fs::is_directory(folder, ignored))
        return "the folder " + folder.string() + " does not exist";
    // Tried rather than judged from the permission bits: only a write shows what the save will meet.
    std::string probe = (folder / ".qmxsweep-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return "the folder " + folder.string() + " cannot be written";
    close(fd);
    fs::remove(probe, ignored);
    return "";
}

// Empty when the arguments are usable; else why not, naming the argument ("" for a usage error
// that the usage line explains).
std::optional<std::string> parseArguments(int argc, char** argv, TArguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (bool* flag = flagOf(option, arguments)) {
            *flag = true;
            continue;
        }
        if (!takesValue(option))
            return option + ": unknown argument";
        if (i + 1 >= argc)
            return "";
        const std::string value = argv[++i];
        std::string problem;
        if (value.empty()) {
            problem = "empty";
        } else if (option == "--seed") {
            std::uint32_t seed = 0;
            if (!parseNumber(value, seed))
                problem = "not a whole number";
            arguments.seed = seed;
            arguments.seedText = value;
        } else if (option == "--emulator") {
            arguments.scenario = value;
            arguments.circuit = LoadScenarioCircuit(value, problem);
        } else if (option == "--voltage") {
            double voltage = 0.0;
            problem = voltageProblem(value, voltage);
            arguments.voltage = voltage;
        } else if (option == "--stage") {
            problem = stageProblem(value, arguments.stages.emplace_back());
        } else if (option == "--calibration") {
            arguments.calibrationFile = value;
        } else {
            arguments.out = value;
        }
        if (!problem.empty())
            return option + " " + value + ": " + problem;
    }
    if (arguments.out.empty())
        return "";
    if (arguments.seed && arguments.throughLibrary())
        return "--seed " + arguments.seedText + ": only the simulated instrument takes a seed";
    if (arguments.compare && arguments.scenario.empty())
        return std::string("--compare: compares with the circuit of --emulator SCENARIO");
    if (const std::string problem = outProblem(arguments.out); !problem.empty())
        return "--out " + arguments.out + ": " + problem;
    return std::nullopt;
}

int usage() {
    std::cerr
        << "usage: qmxsweep [--seed N | --library | --emulator SCENARIO [--compare]] [--voltage V] "
           "[--stage START:STOP:log|lin:POINTS]... [--zero-cal] [--calibration FILE] --out FILE.qvm\n";
    return 2;
}

// The configuration and data folders of this run, unless the caller chose them; removed at the end.
class TTemporaryFolders {
  public:
    TTemporaryFolders() {
        if (std::getenv("QMX7702_CONFIG_DIR") && std::getenv("QMX7702_DATA_DIR"))
            return;
        std::string pattern = (fs::temp_directory_path() / "qmxsweep-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        root_ = pattern;
        setIfUnset("QMX7702_CONFIG_DIR", root_ / "config");
        setIfUnset("QMX7702_DATA_DIR", root_ / "data");
    }
    ~TTemporaryFolders() {
        std::error_code ignored;
        if (!root_.empty())
            fs::remove_all(root_, ignored);
    }
    TTemporaryFolders(const TTemporaryFolders&) = delete;
    TTemporaryFolders& operator=(const TTemporaryFolders&) = delete;

    bool ready() const { return std::getenv("QMX7702_CONFIG_DIR") && std::getenv("QMX7702_DATA_DIR"); }

  private:
    static void setIfUnset(const char* name, const fs::path& folder) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        setenv(name, folder.c_str(), 0);
    }

    fs::path root_;
};

// The folder can change while the sweep runs.
std::string saveFailure(const std::string& path) {
    const std::string problem = outProblem(path);
    return problem.empty() ? "could not be written" : problem;
}

// Why the sweep cannot be measured as asked; empty when it can. A measurement that would stop
// short of the set-up's stop frequency is refused rather than cut.
std::string sweepSizeProblem(const TMeasConfig& config, const TArguments& arguments) {
    const std::int64_t points = CountSweepPoints(config.Stages);
    if (points <= kMostSweepPoints)
        return "";
    const std::string asked =
        arguments.stages.empty() ? GetExeFolder() + "Default.cfg" : std::string("--stage");
    return asked + ": the stages hold " + std::to_string(points) + " points; a measurement holds at most " +
           std::to_string(kMostSweepPoints);
}

TMeasConfig makeConfig(const TArguments& arguments) {
    TMeasConfig config;  // the program folder's default sweep and voltage
    if (!arguments.stages.empty())
        config.SetStages(arguments.stages);
    if (arguments.voltage)
        config.Voltage = *arguments.voltage;
    config.ZeroCalibration = arguments.zeroCalibration ? 1 : 0;
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    TArguments arguments;
    if (const std::optional<std::string> problem = parseArguments(argc, argv, arguments)) {
        if (!problem->empty())
            std::cerr << "qmxsweep: " << *problem << '\n';
        return usage();
    }
    ChooseProgramFolder();
    const TMeasConfig config = makeConfig(arguments);
    if (const std::string problem = sweepSizeProblem(config, arguments); !problem.empty()) {
        std::cerr << "qmxsweep: " << problem << '\n';
        return usage();
    }
    // Read when the library makes its device list, so before the library is loaded.
    if (!arguments.scenario.empty())
        setenv("LIBMARLIX_EMULATOR", arguments.scenario.c_str(), 1);
    const TTemporaryFolders folders;
    if (!folders.ready()) {
        std::cerr << "qmxsweep: no temporary folder could be made\n";
        return 1;
    }
    TStderrDialogs dialogs;
    InstallUserDialogs(&dialogs);

    TTestData test;
    test.AddMeasurement(TMeasInfo{}, config);
    THeadlessSweepOptions options;
    options.Seed = arguments.seed;
    if (arguments.throughLibrary())
        options.Instrument = [] { return std::make_unique<TVK7Hardware>(); };
    options.CalibrationFile = arguments.calibrationFile;
    const THeadlessSweepReport report = RunHeadlessSweep(*test.GetLastMeasurement(), options);
    if (!report.Error.empty())
        std::cerr << "qmxsweep: " << report.Error << '\n';
    const bool saved = report.Result == kResultDone && test.SaveToFile(arguments.out);
    InstallUserDialogs(nullptr);
    const bool compared = !arguments.compare || (report.Result == kResultDone &&
                                                 PrintComparison(*test.GetLastMeasurement(), *arguments.circuit,
                                                                 report.SmoothingWindow));
    std::printf("result=%u points=%d wall_s=%.3f waits_s=%.3f\n", static_cast<unsigned>(report.Result),
                report.Points, report.WallSeconds, report.WaitSeconds);
    if (report.Result == kResultDone && !saved)
        std::cerr << "qmxsweep: save failed: " << arguments.out << ": " << saveFailure(arguments.out) << '\n';
    return saved && compared ? 0 : 1;
}
