// The search for a chain's synchronisation edge in a member's record: a header gives the raw type,
// the direction, the samples the member returned and the channel's code limits; the rest is the
// record, exactly as large as the bytes given, so the sanitizer sees any access past it.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/exceptions.h"
#include "base/rawsamples.h"
#include "hardware/syncedge.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Marlix;
    Fuzz::Input in{data, size};
    const std::uint32_t rawType = in.take<std::uint8_t>() % 12;
    const bool falling = (in.take<std::uint8_t>() & 1) != 0;
    const auto n = in.take<std::uint16_t>();
    const auto lo = in.take<std::uint16_t>();
    const auto hi = in.take<std::uint16_t>();
    const std::vector<std::uint8_t> record(in.data, in.data + in.size);
    const SyncEdgeThresholds thresholds = syncEdgeThresholds(lo, hi, falling);
    try {
        const std::uint64_t edge = findSyncEdge(record, rawType, n, thresholds, falling);
        const std::uint32_t sampleSize = Common::dataRawTypeSize(rawType);
        Fuzz::Require(edge < n && (edge + 1) * sampleSize <= record.size(), "the edge lies in the samples returned");
        std::uint64_t value = 0;
        std::memcpy(&value, record.data() + edge * sampleSize, sampleSize);
        Fuzz::Require(falling ? value <= thresholds.second : value >= thresholds.second,
                      "the sample at the edge has reached the second threshold");
    } catch (const ECombiSyncMeasurementFailed&) {
    } catch (const std::invalid_argument&) {
        Fuzz::Require(rawType != 6 && rawType != 7, "only other raw types are refused");
    }
    return 0;
}
