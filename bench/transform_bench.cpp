// Speed of the single-bin transform against a plain sum over the same buffer (the floor any
// pass over the samples costs). Record lengths are those the sweep plans: 380 samples at
// 10 MHz, 2600 at 1 MHz, 15000 at 1 kHz, and a long record.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/sweep/transform.h"

namespace {

std::vector<float> sineRecord(std::int64_t length, double samplesPerPeriod) {
    std::vector<float> samples(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i) / samplesPerPeriod));
    return samples;
}

constexpr double kSamplesPerPeriod = 200.0;

void BM_SingleBinTransform(benchmark::State& state) {
    const std::vector<float> samples = sineRecord(state.range(0), kSamplesPerPeriod);
    const double samplesPerRecord = static_cast<double>(samples.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(SingleBinTransform(samples, kSamplesPerPeriod, samplesPerRecord));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainSum(benchmark::State& state) {
    const std::vector<float> samples = sineRecord(state.range(0), kSamplesPerPeriod);
    for (auto _ : state) {
        double sum = 0.0;
        for (float s : samples)
            sum += s;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SingleBinTransform)->Arg(380)->Arg(2600)->Arg(15000)->Arg(1 << 20);
BENCHMARK(BM_PlainSum)->Arg(380)->Arg(2600)->Arg(15000)->Arg(1 << 20);

BENCHMARK_MAIN();
