#pragma once
// The edge of a chain's synchronisation signal in one member's record: rising on even channels,
// falling on odd ones, each found between two thresholds so that noise on a level does not count.
#include <cstdint>
#include <span>
#include <vector>

namespace Marlix {

struct SyncEdgeThresholds {
    std::uint64_t first;   // the signal must first leave its starting level past this one
    std::uint64_t second;  // the edge is the first sample that then reaches this one
};

// The thresholds of a channel with raw codes lo to hi.
SyncEdgeThresholds syncEdgeThresholds(std::uint64_t lo, std::uint64_t hi, bool falling);

// Raw types 6 (unsigned 8-bit) and 7 (unsigned 16-bit) only; std::invalid_argument "Unknown vt!"
// for any other.
void checkSyncRawType(std::uint32_t rawType);

// The index of the edge in the first n samples of the record, packed samples of the raw type.
// Throws ECombiSyncMeasurementFailed "Failed to find edge location!!!" when the record is empty or
// holds no edge.
std::uint64_t findSyncEdge(std::span<const std::uint8_t> record, std::uint32_t rawType, std::uint32_t n,
                           const SyncEdgeThresholds& thresholds, bool falling);

}  // namespace Marlix
