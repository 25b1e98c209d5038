// The RN4's calibration reader over any chunk tree an EEPROM can hold: it refuses nothing, reads
// no byte past a chunk, and takes each value from its chunk or keeps its default.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/iffchunk.h"
#include "hardware/deviceinfo.h"
#include "models/rn4/calibrationrn4.h"
#include "support/fuzzsupport.h"
#include "usbhardware/hardwarefx2.h"

namespace {

using Marlix::chunkId;
using Marlix::IffChunk;

// The chunk's double when it holds one, else the default.
double expectedMaximum(const IffChunk& scope, const char (&id)[5], double fallback) {
    // A chunk under 8 bytes counts as missing; of a longer one only the first 8 bytes matter.
    const IffChunk* chunk = scope.findChunk(chunkId(id));
    if (chunk == nullptr || chunk->size() < 8)
        return fallback;
    double value = 0;
    std::memcpy(&value, chunk->data(), 8);
    return value;
}

// Compares bits, since the stored double can be any pattern: a NaN must match itself, which ==
// would deny, and 0.0 differs from -0.0.
bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A null channel stands for no calibration, so all 12 entries must then be 0.
void requireTable(const IffChunk* channel, const char (&id)[5], const std::array<std::uint16_t, 12>& table) {
    const IffChunk* chunk = channel != nullptr ? channel->findChunk(chunkId(id)) : nullptr;
    // An odd last byte is no word: a 7-byte chunk gives 3 words, and entries 3 to 11 must be 0.
    // Words past the twelfth are ignored.
    const std::size_t words = chunk != nullptr ? chunk->size() / 2 : 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::uint16_t stored = 0;
        if (i < words)
            std::memcpy(&stored, chunk->data() + 2 * i, 2);
        Fuzz::Require(table[i] == stored, "a table entry is its chunk's word, or 0 past the chunk");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<IffChunk> tree;
    // Bytes that parse to no tree end the run here, since the reader starts from a parsed tree.
    try {
        tree = IffChunk::parse(data, static_cast<std::uint32_t>(size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    const Marlix::CalibrationRN4 calibration = Marlix::readCalibrationRN4(tree.get());

    // A missing chunk must give an empty identity; for a present one the sizes are compared, not
    // the bytes.
    const IffChunk* identity = tree->findChunk(chunkId("EIDT"));
    Fuzz::Require(
        identity != nullptr ? calibration.identity.size() == identity->size() : calibration.identity.empty(),
        "the identity is the whole \"EIDT\" chunk");
    // The identity fields within the record only.
    Marlix::DeviceInfo info;
    // The record may be of any length, also empty. Below 19 bytes the three fields checked next
    // must still be 0, as in a fresh DeviceInfo.
    Marlix::copyIdentityRecord(calibration.identity.data(), calibration.identity.size(), info);
    if (calibration.identity.size() < 19)
        Fuzz::Require(info.serialNumber == 0 && info.vendorId == 0 && info.calibrationDate == 0,
                      "a short identity record changes nothing");

    const IffChunk* scope = tree->findContainer(Marlix::kRiffTag, chunkId("ESCP"));
    // The defaults of 100 MHz and 10 MHz apply only inside an existing container; without one the
    // maxima are 0, not the defaults.
    if (scope == nullptr) {
        Fuzz::Require(calibration.maxSampleFrequency == 0 && calibration.maxStreamSampleFrequency == 0,
                      "without instrument data both maxima are 0");
    } else {
        Fuzz::Require(same(calibration.maxSampleFrequency, expectedMaximum(*scope, "ESFB", 100e6)),
                      "the block maximum is its chunk's or 100 MHz");
        Fuzz::Require(same(calibration.maxStreamSampleFrequency, expectedMaximum(*scope, "ESFS", 10e6)),
                      "the stream maximum is its chunk's or 10 MHz");
    }
    const IffChunk* channel =
        scope != nullptr ? scope->findContainer(Marlix::kRiffTag, chunkId("ECHN")) : nullptr;
    if (channel != nullptr) {
        // A missing number chunk, or one under 4 bytes, leaves n at 0, and the channel counts as
        // the first.
        const IffChunk* number = channel->findChunk(chunkId("NUM "));
        std::uint32_t n = 0;
        if (number != nullptr && number->size() >= 4)
            std::memcpy(&n, number->data(), 4);
        // A channel with another number is dropped before the tables are checked, so its tables
        // must not show up in the calibration: all entries are expected to be 0.
        if (n != 0)
            channel = nullptr;
    }
    requireTable(channel, "EGAI", calibration.gainValues);
    requireTable(channel, "EOFF", calibration.offsetValues);
    return 0;
}
