/*
 * Counts the copies of a period that the waveform memory needs and builds the repeated samples
 * from such a count.
 */
#include "models/vk7/waveformuploadvk7.h"

namespace Marlix {

namespace {

constexpr std::uint64_t kMemorySamplesMin = 1024;

constexpr std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

}  // namespace

std::uint64_t uploadRepetitionsVK7(std::uint64_t n) {
    if (n == 0) {
        return 0;
    }
    if (n % 4 == 0) {
        return n >= kMemorySamplesMin ? 1 : ceilDiv(kMemorySamplesMin, n);
    }
    // The fewest copies that make a multiple of 4.
    const std::uint64_t m = n % 4 == 2 ? 2 : 4;
    // Adding whole groups of m copies keeps the total a multiple of 4: n = 6 gives m = 2 and
    // groups of 12 samples, of which 86 reach 1032, so 172 copies.
    return m * n >= kMemorySamplesMin ? m : ceilDiv(kMemorySamplesMin, m * n) * m;
}

std::vector<std::uint16_t> replicateWaveformVK7(std::span<const std::uint16_t> samples,
                                                std::uint64_t repetitions) {
    std::vector<std::uint16_t> memory;
    memory.reserve(samples.size() * repetitions);
    for (std::uint64_t r = 0; r < repetitions; ++r) {
        memory.insert(memory.end(), samples.begin(), samples.end());
    }
    return memory;
}

}  // namespace Marlix
