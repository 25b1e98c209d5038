// Speed of the VK7's sine synthesis, which runs on the caller's thread at every new generator
// frequency: 10,000 levels and the longest period of 262,144, symmetric and asymmetric.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hardware/generatorinfo.h"
#include "hardware/generatorsettings.h"
#include "models/vk7/waveformvk7.h"

namespace {

void synthesizeSine(benchmark::State& state, double symmetry) {
    Marlix::GeneratorSettings settings;
    settings.signalType = static_cast<std::int32_t>(Marlix::kSignalTypeSine);
    settings.symmetry = symmetry;
    const auto levels = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Marlix::synthesizeWaveformVK7(settings, levels, {}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SymmetricSineVK7(benchmark::State& state) {
    synthesizeSine(state, 0.5);
}

void BM_AsymmetricSineVK7(benchmark::State& state) {
    synthesizeSine(state, 0.3);
}

}  // namespace

BENCHMARK(BM_SymmetricSineVK7)->Arg(10000)->Arg(262144);
BENCHMARK(BM_AsymmetricSineVK7)->Arg(10000)->Arg(262144);

BENCHMARK_MAIN();
