// Speed of the C interface as a caller meets it: the shipped libmarlix.so on emulated VK7s.
// Oscilloscope and generator getters and setters that leave the value as it is, and the device and
// object calls (10^7 calls each, on 1, 2 and 4 threads with a handle of their own), and one fetch of a full two-channel record beside a memcpy of the same
// bytes. Without LIBMARLIX_EMULATOR the program writes a scenario of four VK7s and uses it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libmarlix.h"

namespace {

// Main points the library at an emulator scenario, opens the oscilloscope and generator of each
// listed instrument and keeps the nonzero handles in two shared vectors. The benchmarks only read
// those vectors, so their threads need no lock, but main must fill them before the run and close
// the handles before LibExit. The setter benchmarks read a value, write it back in the timed loop
// and check it afterwards. The record benchmark starts a measurement, polls until its data is
// ready and reports just the time of the fetch.
constexpr int kInstruments = 4;
constexpr int64_t kCalls = 10'000'000;
// Limit for one measurement in waitForData, so that an instrument which never reports data ends
// the benchmark with an error instead of hanging it.
constexpr auto kDataReadyWait = std::chrono::minutes(2);

// Neither vector may be empty when the benchmarks run, because scopeFor and generatorFor take a
// remainder by their size.
std::vector<uint32_t> scopes;
std::vector<uint32_t> generators;

// Returns the path of the new file, which the caller removes, or an empty string when it could not
// be created or fully written.
std::string writeScenario() {
    char path[] = "/tmp/capi_bench_XXXXXX.ini";
    // The 4 is the length of the suffix ".ini", which mkstemps skips to find the six X's it
    // replaces.
    const int fd = mkstemps(path, 4);
    if (fd < 0)
        return {};
    std::string text = "[Bus]\nUpperCasePaths=0\n";
    for (int i = 0; i < kInstruments; ++i) {
        // Each instrument gets its own section and serial number, 27001 to 27004 for four
        // instruments.
        text += "\n[Instrument VK7 " + std::to_string(i + 1) + "]\nProductId=0x1B\nSerialNumber=" +
                std::to_string(27001 + i) + "\nFirmwareVersion=2.2.12.0\nModel=VK7\nEepromSerialNumber=" +
                std::to_string(27001 + i) + "\nEepromText=Bench " + std::to_string(i + 1) +
                "\nEepromVariant=Valid\nCircuit=direct\nNoiseRms=100e-6\nNoiseSeed=1\nNoise=1\n";
    }
    // The byte count must match in full, so a short write counts as a failure too.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written ? path : std::string{};
}

// With four scopes, threads 0 to 3 take handles 0 to 3; with only two, thread 2 wraps round to the
// handle of thread 0.
uint32_t scopeFor(const benchmark::State& state) {
    return scopes[static_cast<std::size_t>(state.thread_index()) % scopes.size()];
}

void BM_ScpGetSampleFrequency(benchmark::State& state) {
    const uint32_t handle = scopeFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScpGetSampleFrequency(handle));
}

void BM_ScpGetRecordLength(benchmark::State& state) {
    const uint32_t handle = scopeFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScpGetRecordLength(handle));
}

void BM_ScpSetRecordLengthUnchanged(benchmark::State& state) {
    const uint32_t handle = scopeFor(state);
    // Read outside the timed loop, so the loop costs setter calls alone and writes the value
    // already in force.
    const uint64_t length = ScpGetRecordLength(handle);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScpSetRecordLength(handle, length));
    if (ScpGetRecordLength(handle) != length || LibGetLastStatus() != MARLIX_STATUS_SUCCESS)
        state.SkipWithError("the record length did not stay");
}

void BM_ScpSetSampleFrequencyUnchanged(benchmark::State& state) {
    const uint32_t handle = scopeFor(state);
    const double frequency = ScpGetSampleFrequency(handle);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScpSetSampleFrequency(handle, frequency));
    // The comparison is exact on purpose: the value written is the one the getter returned, so
    // even a rounding change over the run is reported.
    if (ScpGetSampleFrequency(handle) != frequency || LibGetLastStatus() != MARLIX_STATUS_SUCCESS)
        state.SkipWithError("the sample frequency did not stay");
}

uint32_t generatorFor(const benchmark::State& state) {
    return generators[static_cast<std::size_t>(state.thread_index()) % generators.size()];
}

void BM_GenGetFrequency(benchmark::State& state) {
    const uint32_t handle = generatorFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(GenGetFrequency(handle));
}

void BM_GenSetAmplitudeUnchanged(benchmark::State& state) {
    const uint32_t handle = generatorFor(state);
    const double amplitude = GenGetAmplitude(handle);
    for (auto _ : state)
        benchmark::DoNotOptimize(GenSetAmplitude(handle, amplitude));
    if (GenGetAmplitude(handle) != amplitude || LibGetLastStatus() != MARLIX_STATUS_SUCCESS)
        state.SkipWithError("the amplitude did not stay");
}

void BM_DevGetSerialNumber(benchmark::State& state) {
    const uint32_t handle = scopeFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(DevGetSerialNumber(handle));
}

void BM_ObjGetInterfaces(benchmark::State& state) {
    const uint32_t handle = scopeFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(ObjGetInterfaces(handle));
}

// Polls once a millisecond and returns false when the deadline passes. Readiness is tested first,
// so data that is already there returns true without a sleep.
bool waitForData(uint32_t handle) {
    const auto deadline = std::chrono::steady_clock::now() + kDataReadyWait;
    while (ScpIsDataReady(handle) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Pages touched once, so that neither side pays for first faults.
std::vector<float> touched(uint64_t length) {
    return std::vector<float>(static_cast<std::size_t>(length), 1.0f);
}

// Each iteration measures a record (not timed) and fetches it; the counter x_memcpy is the fetch's
// time over that of a memcpy of the fetched bytes, timed in the same iteration.
void BM_ScpGetDataTwoChannels(benchmark::State& state) {
    const uint32_t handle = scopes.front();
    // The buffers are sized from the length the setter returns, which need not be the maximum
    // asked for.
    const uint64_t length = ScpSetRecordLength(handle, ScpGetRecordLengthMax(handle));
    std::vector<std::vector<float>> data{touched(length), touched(length)};
    std::vector<std::vector<float>> copies{touched(length), touched(length)};
    float* buffers[] = {data[0].data(), data[1].data()};
    double fetchSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        if (ScpStart(handle) == 0 || !waitForData(handle)) {
            state.SkipWithError("no measurement");
            break;
        }
        const auto begin = std::chrono::steady_clock::now();
        const uint64_t fetched = ScpGetData(handle, buffers, 2, 0, length);
        const auto fetchedAt = std::chrono::steady_clock::now();
        // The copy goes to separate buffers of the same size, so both timings cover the same
        // number of bytes.
        for (std::size_t ch = 0; ch < data.size(); ++ch)
            std::memcpy(copies[ch].data(), data[ch].data(), length * sizeof(float));
        // Makes the copied bytes count as used, so the compiler can't drop the memcpy before the
        // clock is read.
        benchmark::ClobberMemory();
        const auto copiedAt = std::chrono::steady_clock::now();
        // A short fetch leaves before the sums are updated, as its time would not match a copy of
        // the full length.
        if (fetched != length) {
            state.SkipWithError("short fetch");
            break;
        }
        const double seconds = std::chrono::duration<double>(fetchedAt - begin).count();
        fetchSeconds += seconds;
        copySeconds += std::chrono::duration<double>(copiedAt - fetchedAt).count();
        // The benchmark is registered with UseManualTime, so this is the time reported; the
        // measurement and the memcpy stay out of it.
        state.SetIterationTime(seconds);
    }
    // Two channels of 4-byte floats: a length of 1,000,000 samples counts as 8,000,000 bytes per
    // iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * length * sizeof(float)));
    state.counters["samples"] = static_cast<double>(length);
    // A fetch of 6 ms beside a copy of 4 ms gives 1.5. The guard covers a run that stopped before
    // its first copy was added.
    state.counters["x_memcpy"] = copySeconds > 0 ? fetchSeconds / copySeconds : 0.0;
}

// With --benchmark_repetitions the fastest run beside the mean and median.
void withMinimum(benchmark::internal::Benchmark* benchmark) {
    benchmark->ComputeStatistics("min",
                                 [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void calls(benchmark::internal::Benchmark* benchmark) {
    // A fixed count replaces the library's own search for one and applies to each thread, so 4
    // threads make 40,000,000 calls in all.
    benchmark->Iterations(kCalls)->Threads(1)->Threads(2)->Threads(4);
    withMinimum(benchmark);
}

}  // namespace

BENCHMARK(BM_ScpGetSampleFrequency)->Apply(calls);
BENCHMARK(BM_ScpGetRecordLength)->Apply(calls);
BENCHMARK(BM_ScpSetRecordLengthUnchanged)->Apply(calls);
BENCHMARK(BM_ScpSetSampleFrequencyUnchanged)->Apply(calls);
BENCHMARK(BM_GenGetFrequency)->Apply(calls);
BENCHMARK(BM_GenSetAmplitudeUnchanged)->Apply(calls);
BENCHMARK(BM_DevGetSerialNumber)->Apply(calls);
BENCHMARK(BM_ObjGetInterfaces)->Apply(calls);
// One iteration means one measured record per run; repetitions give the spread.
BENCHMARK(BM_ScpGetDataTwoChannels)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(withMinimum);

int main(int argc, char** argv) {
    std::string scenario;
    // A scenario named by the caller wins. Otherwise the variable is set before the first library
    // call, and the path is kept for removal at the end.
    if (std::getenv("LIBMARLIX_EMULATOR") == nullptr) {
        scenario = writeScenario();
        if (scenario.empty() || setenv("LIBMARLIX_EMULATOR", scenario.c_str(), 1) != 0) {
            std::fprintf(stderr, "could not write a scenario\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    LibInit();
    LstUpdate();
    const uint32_t count = LstGetCount();
    for (uint32_t i = 0; i < count; ++i) {
        // A zero handle means nothing was opened, so an instrument lacking one of the two parts
        // still contributes the other.
        if (const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, i))
            scopes.push_back(handle);
        if (const uint32_t handle = LstOpenGenerator(MARLIX_IDKIND_INDEX, i))
            generators.push_back(handle);
    }
    int status = 0;
    // Without this test the remainder in scopeFor or generatorFor would divide by zero. The
    // failure still runs through the clean-up below.
    if (scopes.empty() || generators.empty()) {
        std::fprintf(stderr, "no oscilloscope or generator on the emulated bus (%u instruments listed)\n", count);
        status = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    for (const uint32_t handle : scopes)
        ObjClose(handle);
    for (const uint32_t handle : generators)
        ObjClose(handle);
    LibExit();
    benchmark::Shutdown();
    // Empty when the caller supplied the scenario, so only a file written here is deleted.
    if (!scenario.empty())
        std::remove(scenario.c_str());
    return status;
}
