/*
 * Walks the EEPROM's chunk tree from the root to the oscilloscope container and on to its channel,
 * filling the result as it goes. What was read before a missing container stays in the result, and
 * the rest keeps its initial values. Numbers are stored little-endian.
 */
#include "models/rn4/calibrationrn4.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/byteorder.h"

namespace Marlix {
namespace {

constexpr double kBlockFrequencyDefault = 100e6;
constexpr double kStreamFrequencyDefault = 10e6;

// A missing chunk or one under 8 bytes gives the fallback. A longer one is accepted, and its first
// 8 bytes are taken as the bits of a double.
double doubleOr(const IffChunk& parent, std::uint32_t id, double fallback) {
    const IffChunk* chunk = parent.findChunk(id);
    if (chunk == nullptr || chunk->size() < sizeof(double))
        return fallback;
    return std::bit_cast<double>(ByteOrder::readLittle<std::uint64_t>({chunk->data(), sizeof(double)}));
}

// A table shorter than twelve words fills its first entries; bytes past twelve words are not read.
void readTable(const IffChunk& parent, std::uint32_t id, std::array<std::uint16_t, kRangesRN4>& table) {
    const IffChunk* chunk = parent.findChunk(id);
    if (chunk == nullptr)
        return;
    // An odd last byte is dropped: 11 bytes fill 5 entries, and the other 7 stay as they were.
    const std::size_t words = std::min<std::size_t>(chunk->size() / 2, table.size());
    for (std::size_t i = 0; i < words; ++i)
        table[i] = ByteOrder::readLittle<std::uint16_t>({chunk->data() + 2 * i, 2});
}

std::uint32_t channelNumber(const IffChunk& channel) {
    const IffChunk* number = channel.findChunk(chunkId("NUM "));
    // A channel without a usable number counts as channel 0, so its tables are still read.
    if (number == nullptr || number->size() < 4)
        return 0;
    return ByteOrder::readLittle<std::uint32_t>({number->data(), 4});
}

}  // namespace

CalibrationRN4 readCalibrationRN4(const IffChunk* root) {
    CalibrationRN4 out;
    if (root == nullptr)
        return out;
    // Read ahead of the oscilloscope container, so that the identity survives when that container
    // is missing.
    if (const IffChunk* identity = root->findChunk(chunkId("EIDT")))
        out.identity.assign(identity->data(), identity->data() + identity->size());
    const IffChunk* scope = root->findContainer(kRiffTag, chunkId("ESCP"));
    if (scope == nullptr)
        return out;
    out.maxSampleFrequency = doubleOr(*scope, chunkId("ESFB"), kBlockFrequencyDefault);
    out.maxStreamSampleFrequency = doubleOr(*scope, chunkId("ESFS"), kStreamFrequencyDefault);
    const IffChunk* channel = scope->findContainer(kRiffTag, chunkId("ECHN"));
    // The instrument has one channel; tables of another are not its own.
    if (channel == nullptr || channelNumber(*channel) != 0)
        return out;
    readTable(*channel, chunkId("EGAI"), out.gainValues);
    readTable(*channel, chunkId("EOFF"), out.offsetValues);
    return out;
}

}  // namespace Marlix
