#pragma once
// How the VK8's FPGA takes a sample frequency from the converter's lanes: the divider and its
// phases, the total decimation, and for each of the eight sample slots the phase, the lane and the
// sample mask; in stream mode the slots are reordered so that the channels come out interleaved.
#include <array>
#include <cstdint>
#include <span>

namespace Marlix {

struct PhaseRoutingRequestVK8 {
    std::uint32_t mode = 0;  // converter mode 0 to 5
    double sampleFrequency = 0.0;
    std::span<const std::uint32_t> active;  // channel indices in order
    bool stream = false;
};

struct PhaseRoutingVK8 {
    std::uint32_t divider = 1;
    std::uint32_t totalDecimation = 1;
    std::uint32_t smallestPhaseCount = 0;
    std::uint8_t largerPhases = 0;  // byte 21 of the set-up block
    std::array<std::uint8_t, 8> phases{};
    std::array<std::uint8_t, 8> masks{};
    std::array<std::uint8_t, 8> lanes{};
};

// The converter clock of a mode.
double converterClockVK8(std::uint32_t mode);

// Throws std::out_of_range for a mode above 5, a sample frequency that is not positive or too
// small for the counters, or a decimation without a mask row.
PhaseRoutingVK8 phaseRoutingVK8(const PhaseRoutingRequestVK8& request);

constexpr std::size_t kPhaseRoutingOffsetVK8 = 16;
constexpr std::size_t kPhaseRoutingSizeVK8 = 22;
// Bytes 16 to 37 of the set-up block.
std::array<std::uint8_t, kPhaseRoutingSizeVK8> phaseRoutingBytesVK8(const PhaseRoutingVK8& routing);

}  // namespace Marlix
