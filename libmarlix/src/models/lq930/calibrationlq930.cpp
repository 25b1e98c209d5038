/*
 * Walks the EEPROM's chunk tree and copies identity, limits and data words into a plain struct.
 * The root is checked first, then the identity chunks directly below it, then the scope container
 * with its channels. Mandatory items throw with their own text, optional ones leave the struct's
 * defaults. The outer function folds these reasons into one exception type.
 */
#include "models/lq930/calibrationlq930.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/hardware.h"

namespace Marlix {
namespace {

// A chunk shorter than four bytes reads as 0, and bytes after the fourth are ignored.
std::uint32_t u32(const IffChunk& chunk) {
    return chunk.size() < 4 ? 0 : ByteOrder::readLittle<std::uint32_t>({chunk.data(), 4});
}

// The array type admits only four-letter literals. The returned reference points into the parent's
// tree and lives no longer than that.
const IffChunk& exactly(const IffChunk& parent, const char (&id)[5], std::uint32_t size, const char* error) {
    const IffChunk* chunk = parent.findChunk(chunkId(id));
    if (chunk == nullptr || chunk->size() != size)
        throw std::runtime_error(error);
    return *chunk;
}

// Reads eight bytes without a check of its own, so the chunk must come through exactly() with size
// 8.
DataWordsLQ930 words(const IffChunk& chunk) {
    DataWordsLQ930 out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(ByteOrder::readLittle<std::uint16_t>({chunk.data() + 2 * i, 2}));
    return out;
}

void readIdentity(const IffChunk& root, CalibrationLQ930& out) {
    out.calibrationDate = u32(*root.getChunk(chunkId("CALD")));
    out.serialNumber = u32(*root.getChunk(chunkId("ESN ")));
    // Optional: without a usable chunk the default vendor stays.
    if (const IffChunk* chunk = root.findChunk(chunkId("EVID")); chunk != nullptr && chunk->size() > 3)
        out.vendorId = u32(*chunk);
    const IffChunk* name = root.findChunk(chunkId("MDLN"));
    if (name == nullptr || name->size() == 0)
        throw std::runtime_error("Invalid model name");
    const auto* text = reinterpret_cast<const char*>(name->data());
    // Stops at the first NUL or at the chunk's end, so unterminated text is not read past its
    // data.
    out.nameSuffix.assign(text, std::find(text, text + name->size(), '\0'));
    const IffChunk* pcb = root.findChunk(chunkId("PCBV"));
    if (pcb == nullptr || pcb->size() != 4)
        throw std::runtime_error("Invalid pcbVersion");
    // Two little-endian halves: the bytes 02 00 01 00 give major 2, minor 1.
    out.pcbVersionMajor = ByteOrder::readLittle<std::uint16_t>({pcb->data(), 2});
    out.pcbVersionMinor = ByteOrder::readLittle<std::uint16_t>({pcb->data() + 2, 2});
    if (out.pcbVersionMajor == 0 && out.pcbVersionMinor == 0)
        throw std::runtime_error("Invalid pcbVersion");
}

void readChannel(const IffChunk& channel, CalibrationLQ930& out) {
    // The number may be missing or too short, but one that is present must be 0, the only channel.
    if (const IffChunk* number = channel.findChunk(chunkId("NUM ")); number != nullptr && number->size() > 3) {
        const std::uint32_t n = u32(*number);
        if (n != 0)
            throw std::runtime_error("Invalid channel number: " + std::to_string(n));
    }
    out.dataMin = words(exactly(channel, "EDMI", 8, "Invalid data min"));
    out.dataMax = words(exactly(channel, "EDMA", 8, "Invalid data max"));
}

void readScope(const IffChunk& root, CalibrationLQ930& out) {
    const IffChunk* scope = root.findContainer(kRiffTag, chunkId("ESCP"));
    if (scope == nullptr)
        throw std::runtime_error("Invalid scope");
    const IffChunk& frequency = exactly(*scope, "ESFM", 8, "Invalid max sample frequency");
    // The eight bytes are the bit pattern of a double, not an integer to convert.
    out.maxSampleFrequency = std::bit_cast<double>(ByteOrder::readLittle<std::uint64_t>({frequency.data(), 8}));
    out.maxRecordLength = u32(exactly(*scope, "RLMB", 4, "Invalid max record length"));
    // With no channel container the loop does not run and the nominal data words remain.
    for (const IffChunk* channel = scope->findContainer(kRiffTag, chunkId("ECHN")); channel != nullptr;
         channel = channel->findNextContainer(kRiffTag, chunkId("ECHN")))
        readChannel(*channel, out);
}

}  // namespace

CalibrationLQ930 readCalibrationLQ930Checked(const IffChunk* root) {
    if (root == nullptr || root->type() != kRiffTag || root->id() != chunkId("EINS"))
        throw std::runtime_error("Invalid root");
    CalibrationLQ930 out;
    readIdentity(*root, out);
    readScope(*root, out);
    return out;
}

CalibrationLQ930 readCalibrationLQ930(const IffChunk* root) {
    try {
        return readCalibrationLQ930Checked(root);
    } catch (const std::exception&) {
        throw AbstractHardware::ENoCalibration();
    }
}

}  // namespace Marlix
