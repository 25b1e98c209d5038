// Speed of the FRAX import over a generated file of 200,000 tests (about 83 MB), with and
// without the points, in process. The program folder is a temporary one holding the shipped
// "Default.cfg", as a new measurement reads it.
//   import_bench --write-frax=PATH   writes the file only, to time "qmxfile import PATH"
// The first import of a process also waits for the system to clear fresh memory; that one alone:
//   import_bench --benchmark_filter=with_data:1/ --benchmark_min_time=0
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "core/document/testdata.h"
#include "core/exchange/fraximport.h"

namespace {

namespace fs = std::filesystem;

// Writes a large FRAX file of made-up tests and times ImportFraxFile on it. Both benchmark
// variants share one ImportFiles object, built on first use, which also writes the default
// configuration and points the program folder at it before an import runs. With the write option
// main only generates the file and never builds that object.
constexpr std::int32_t kTests = 200'000;

// The fields vary with n but stay valid: days run from 10 to 28, hours from 10 to 22 and minutes
// from 10 to 59, so no zero padding is needed. Test 20 becomes H3-X7 on 2018-06-11 at 17:30:05,
// with 1.5 as the second value of its first row.
void writeTest(std::ostream& out, std::int32_t n) {
    out << "      <Test>\n"
           "        <Name>H" << n % 3 + 1 << "-X" << n % 7 + 1 << "</Name>\n"
           "        <Date>2018-06-" << 10 + n % 19 << "</Date>\n"
           "        <Time>" << 10 + n % 13 << ":" << 10 + n % 50 << ":05</Time>\n"
           "        <System><Serial>FX-123</Serial></System>\n"
           "        <BandSettings>\n"
           "          <Band><StartFreq>20</StartFreq><StopFreq>2000</StopFreq><PointsDecade>100</PointsDecade>"
           "<Mode>LOG</Mode></Band>\n"
           "        </BandSettings>\n"
           "        <Data>20," << 1 + n % 10 << ".5,1.5,1,0,0,1.5707963267948966;\n"
           " 200,2,0.2,0.1,0,0,-0.7853981633974483;2000,2,2,10,0,0,0</Data>\n"
           "      </Test>\n";
}

bool writeFrax(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Frameworx>\n  <Nameplate>\n"
           "    <Manufacturer>Nordtrafo</Manufacturer>\n    <SerialNumber>NT-900</SerialNumber>\n"
           "    <Object>ONAN 40 MVA</Object>\n    <Year>1987</Year>\n    <Notes>after transport</Notes>\n"
           "    <Company>Grid Co</Company>\n    <Location>Substation 7</Location>\n"
           "    <Date format=\"yyyy-MM-dd\">2018-06-12</Date>\n    <Time format=\"HH:mm:ss\">09:41:00</Time>\n"
           "  </Nameplate>\n  <Frax>\n    <TestRecord>\n";
    for (std::int32_t n = 0; n < kTests; ++n)
        writeTest(out, n);
    out << "    </TestRecord>\n  </Frax>\n</Frameworx>\n";
    // A stream keeps its failed state, so this one check covers the opening and every write; the
    // flush brings out errors still waiting in the buffer.
    return static_cast<bool>(out.flush());
}

// The generated file and a program folder with "Default.cfg", removed at the end.
class ImportFiles {
  public:
    // The process id in the name keeps simultaneous runs apart. The folder must exist before
    // either file is written, and frax() relies on folder_ being set.
    ImportFiles() : folder_(fs::temp_directory_path() / ("import_bench_" + std::to_string(getpid()))) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / "Default.cfg") << "[Measurement]\r\nNumberOfStage=1\r\nVoltage=10\r\n\r\n"
                                                  "[Stage_1]\r\nStartFrequency=10\r\nStopFrequency=2000000\r\n"
                                                  "SweepModeLog=1\r\nPointsPerSweep=800\r\n";
        setenv("QMX7702_PROGRAM_DIR", folder_.c_str(), 1);
        written_ = writeFrax(frax());
    }
    ~ImportFiles() { fs::remove_all(folder_); }

    std::string frax() const { return (folder_ / "tests.frax").string(); }
    bool written() const { return written_; }

  private:
    fs::path folder_;
    bool written_ = false;
};

const ImportFiles& importFiles() {
    // Built once on the first call and destroyed at normal exit, so the file is not generated
    // again for each variant or repeated run.
    static const ImportFiles files;
    return files;
}

void BM_FraxImport(benchmark::State& state) {
    const ImportFiles& files = importFiles();
    if (!files.written()) {
        state.SkipWithError("the FRAX file could not be written");
        return;
    }
    const bool withData = state.range(0) != 0;
    for (auto _ : state) {
        // A new object for each iteration keeps tests from piling up; its construction and
        // destruction are part of the measured time.
        TTestData test;
        if (!ImportFraxFile(test, files.frax(), withData)) {
            state.SkipWithError("the FRAX file did not import");
            return;
        }
        benchmark::DoNotOptimize(test.GetMeasurementCount());
    }
    // Gives tests per second: 5 iterations count as 1,000,000 tests.
    state.SetItemsProcessed(state.iterations() * kTests);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(files.frax())));
}

}  // namespace

BENCHMARK(BM_FraxImport)->ArgName("with_data")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    constexpr std::string_view kWriteOption = "--write-frax=";
    // Handled before Initialize, and only as the sole argument; beside other arguments it falls
    // through and is reported as unrecognized.
    if (argc == 2 && std::string_view(argv[1]).starts_with(kWriteOption)) {
        const std::string path(std::string_view(argv[1]).substr(kWriteOption.size()));
        if (writeFrax(path))
            return 0;
        std::cerr << "import_bench: " << path << ": could not be written\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
