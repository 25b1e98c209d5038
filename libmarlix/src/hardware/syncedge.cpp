/*
 * Locates a synchronisation edge in a raw record with two thresholds and one forward pass.
 * syncEdgeThresholds places them within the code range; findSyncEdge waits for a sample on the
 * starting side of the first, then returns the index where the second is reached.
 */
#include "hardware/syncedge.h"

#include "base/exceptions.h"
#include "base/rawsamples.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Marlix {
namespace {

constexpr std::uint32_t kRawTypeU8 = 6;
constexpr std::uint32_t kRawTypeU16 = 7;

std::uint64_t threshold(std::uint64_t lo, std::uint64_t span, double fraction) {
    return lo + static_cast<std::uint64_t>(static_cast<double>(span) * fraction);
}

std::uint64_t sampleAt(std::span<const std::uint8_t> record, std::uint32_t rawType, std::uint64_t index) {
    if (rawType == kRawTypeU8) {
        return record[index];
    }
    std::uint16_t value = 0;
    // Copied as bytes because the record need not be aligned for 16-bit reads.
    std::memcpy(&value, record.data() + index * sizeof value, sizeof value);
    return value;
}

}  // namespace

// Needs lo <= hi, as the unsigned span would wrap. Codes 0 to 200 give 125 and 150 for a rising
// edge, 75 and 50 for a falling one.
SyncEdgeThresholds syncEdgeThresholds(std::uint64_t lo, std::uint64_t hi, bool falling) {
    const std::uint64_t span = hi - lo;
    return falling ? SyncEdgeThresholds{threshold(lo, span, 0.375), threshold(lo, span, 0.25)}
                   : SyncEdgeThresholds{threshold(lo, span, 0.625), threshold(lo, span, 0.75)};
}

void checkSyncRawType(std::uint32_t rawType) {
    if (rawType != kRawTypeU8 && rawType != kRawTypeU16) {
        throw std::invalid_argument("Unknown vt!");
    }
}

std::uint64_t findSyncEdge(std::span<const std::uint8_t> record, std::uint32_t rawType, std::uint32_t n,
                           const SyncEdgeThresholds& thresholds, bool falling) {
    checkSyncRawType(rawType);
    // Caps n at the whole samples the record holds, which keeps sampleAt inside it.
    const std::uint64_t samples =
        std::min<std::uint64_t>(n, record.size() / Common::dataRawTypeSize(rawType));
    // First the signal must stand on its starting side (high before a falling edge), so that a
    // record starting mid-edge does not count.
    const auto leftStart = [&](std::uint64_t value) {
        return falling ? value > thresholds.first : value < thresholds.first;
    };
    const auto reached = [&](std::uint64_t value) {
        return falling ? value <= thresholds.second : value >= thresholds.second;
    };
    std::uint64_t i = 0;
    while (i < samples && !leftStart(sampleAt(record, rawType, i))) {
        ++i;
    }
    // Goes on from the same index. Rising with 125 and 150, the samples 160, 100, 140, 155 pass
    // over 160, start at 100 and give index 3.
    while (i < samples && !reached(sampleAt(record, rawType, i))) {
        ++i;
    }
    if (i >= samples) {
        throw ECombiSyncMeasurementFailed(ECombiSyncMeasurementFailed::Reason::EdgeNotFound);
    }
    return i;
}

}  // namespace Marlix
