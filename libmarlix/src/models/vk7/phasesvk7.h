#pragma once
// The VK7 samples at a divided base clock; below the divider's resolution the converters' cores
// take turns at staggered phases. This is how a divider and the memory layout become the phase
// fields of the set-up.
#include <array>
#include <cstdint>
#include <optional>

namespace Marlix {

struct PhaseSetupVK7 {
    std::optional<std::uint32_t> divider;  // base-clock periods per sample; none in a fixed set-up
    std::uint32_t periodsMinusOne = 0;     // the shortest phase, in base-clock periods, minus 1
    std::uint8_t interleaveCountMinusOne = 0;
    std::array<std::uint8_t, 4> rowHead{};  // the phase-select row's first four bytes
    std::uint32_t rowTail = 0;              // its last four, little-endian
    std::uint8_t phaseMask = 0;             // phases one base-clock period longer
    std::array<std::uint8_t, 4> nibbles{};  // (second phase << 4) | first phase
};

struct PhaseRequestVK7 {
    std::uint32_t clockMode = 0;
    double sampleFrequency = 0.0;
    bool singleChannelInterleave = false;
    bool channel1Alone = false;  // channel 1 is the one channel of a single-channel layout
};

// std::runtime_error "Should not happen!" for clock modes 2 and 4 and beyond.
PhaseSetupVK7 phaseSetupVK7(const PhaseRequestVK7& request);

// The connection test at clock mode 0 runs on fixed phases.
PhaseSetupVK7 connectionTestPhaseSetupVK7();

}  // namespace Marlix
