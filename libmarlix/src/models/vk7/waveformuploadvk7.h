#pragma once
// How a period of n samples is laid out in the VK7 waveform memory: repeated back to back until the
// memory holds at least 1024 samples and a multiple of 4.
#include <cstdint>
#include <span>
#include <vector>

namespace Marlix {

// The number of copies of the period that go into the memory; 0 for n = 0.
std::uint64_t uploadRepetitionsVK7(std::uint64_t n);

// The samples repeated the given number of times back to back.
std::vector<std::uint16_t> replicateWaveformVK7(std::span<const std::uint16_t> samples,
                                                std::uint64_t repetitions);

}  // namespace Marlix
