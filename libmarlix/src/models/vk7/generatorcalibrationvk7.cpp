/*
 * Copies a parsed calibration tree into a GeneratorCalibrationVK7, so the result holds no pointers
 * into the tree. The root supplies identity, name suffix and board version; its EGEN container
 * supplies the offset, gain and limit tables. A mandatory chunk of the wrong size ends the read
 * with an exception, while an unusable optional one leaves the defaults in place or, for the gain
 * amplitudes, gives way to nominal values. Sizes are settled before the array readers run over a
 * chunk.
 */
#include "models/vk7/generatorcalibrationvk7.h"

#include <stdexcept>

#include "models/vk7/calibrationchunksvk7.h"
#include "models/vk7/identityvk7.h"

namespace Marlix {

namespace {

using namespace CalibrationChunksVK7;

constexpr std::uint32_t kIdentityRecordMinSize = 34;

// Converter codes are stored shifted left by 4.
std::uint16_t converterCode(const std::uint8_t* bytes) {
    // A stored 0xFFF0 becomes 4095, the highest 12-bit code.
    return static_cast<std::uint16_t>(readLittleEndian<std::uint16_t>(bytes) >> 4);
}

// first counts codes, not bytes. The caller must have made sure that the chunk holds at least 2 *
// (first + N) bytes.
template <std::size_t N>
void readCodes(const IffChunk& chunk, std::size_t first, std::array<std::uint16_t, N>& out) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = converterCode(chunk.data() + 2 * (first + i));
}

// Works like readCodes, but first counts 8-byte doubles: row 2 of a table with 12 points starts at
// value 24, which is byte 192.
template <std::size_t N>
void readDoubles(const IffChunk& chunk, std::size_t first, std::array<double, N>& out) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = readLittleEndian<double>(chunk.data() + 8 * (first + i));
}

void readFineOffsets(const IffChunk& generator, GeneratorCalibrationVK7& out) {
    const IffChunk& chunk = required(generator, "EFOF");
    // The chunk's size alone tells the two layouts apart: 96 bytes are three rows of 16 codes, 50
    // bytes are one row of 25. Users must look at fineOffsetHasThreeRows first, because the array
    // of the other layout stays zero.
    if (chunk.size() == 2 * kAmplitudeRangesVK7 * kGainOffsetPointsVK7) {
        out.fineOffsetHasThreeRows = true;
        for (std::uint32_t r = 0; r < kAmplitudeRangesVK7; ++r)
            readCodes(chunk, r * kGainOffsetPointsVK7, out.fineOffsetByRange[r]);
        return;
    }
    requireSize(chunk, 2 * kOffsetPointsVK7);
    readCodes(chunk, 0, out.fineOffsetCodes);
}

void readGainTables(const IffChunk& generator, GeneratorCalibrationVK7& out) {
    const IffChunk& codes = required(generator, "EGAI");
    requireSize(codes, 2 * kAmplitudeRangesVK7 * kGainPointsVK7);
    for (std::uint32_t r = 0; r < kAmplitudeRangesVK7; ++r)
        readCodes(codes, r * kGainPointsVK7, out.gainCodes[r]);

    // Measured amplitudes count only as a complete table of 288 bytes, three rows of 12 doubles.
    if (const IffChunk* amplitudes = optionalSized(generator, "EGAR", 8 * kAmplitudeRangesVK7 * kGainPointsVK7)) {
        for (std::uint32_t r = 0; r < kAmplitudeRangesVK7; ++r)
            readDoubles(*amplitudes, r * kGainPointsVK7, out.gainAmplitudes[r]);
    } else {
        constexpr std::array<double, kGainPointsVK7> kVolts{0.0, 1.2, 2.4, 3.6, 4.8, 6.0,
                                                            7.2, 8.4, 9.6, 10.8, 12.0, 12.6};
        constexpr std::array<double, kAmplitudeRangesVK7> kRangeScale{0.01, 0.1, 1.0};
        // Point 1 of range 0 becomes 0.01 * 1.2 = 0.012, and the last point of range 2 becomes
        // 12.6.
        for (std::uint32_t r = 0; r < kAmplitudeRangesVK7; ++r) {
            for (std::uint32_t i = 0; i < kGainPointsVK7; ++i)
                out.gainAmplitudes[r][i] = kRangeScale[r] * kVolts[i];
        }
    }

    // Without a usable chunk the gain offsets stay 0.
    if (const IffChunk* offsets = optionalSized(generator, "EGAO", 8 * kAmplitudeRangesVK7 * kGainOffsetPointsVK7)) {
        for (std::uint32_t r = 0; r < kAmplitudeRangesVK7; ++r)
            readDoubles(*offsets, r * kGainOffsetPointsVK7, out.gainOffsets[r]);
    }
}

void readLimits(const IffChunk& generator, GeneratorCalibrationVK7& out) {
    if (const IffChunk* cutoffs = optionalSized(generator, "CFRQ", 8 * kAmplitudeRangesVK7))
        readDoubles(*cutoffs, 0, out.cutoffFrequencies);
    // The single values accept a longer chunk and read only its start; without one, the struct's
    // default stays.
    if (const IffChunk* chunk = optionalAtLeast(generator, "ESFM", 8))
        out.maxSampleFrequency = readLittleEndian<double>(chunk->data());
    if (const IffChunk* chunk = optionalAtLeast(generator, "ESIF", 8))
        out.maxSignalFrequency = readLittleEndian<double>(chunk->data());
    if (const IffChunk* chunk = optionalAtLeast(generator, "EDLM", 4))
        out.maxDataLength = readLittleEndian<std::uint32_t>(chunk->data());
}

}  // namespace

GeneratorCalibrationVK7 readGeneratorCalibrationVK7(const IffChunk* root) {
    // The null test has to come first, since the other two dereference root.
    if (root == nullptr || root->type() != kRiffTag || root->id() != chunkId("EINS"))
        throw std::runtime_error("Invalid root");
    GeneratorCalibrationVK7 out;

    const IffChunk& identity = required(*root, "EIDT");
    // 34 bytes is only the lower bound; a longer record is copied whole.
    if (identity.size() < kIdentityRecordMinSize)
        throw std::runtime_error("Invalid size");
    out.identity.assign(identity.data(), identity.data() + identity.size());
    out.nameSuffix = readNameSuffixVK7(*root);
    if (const IffChunk* pcb = optionalSized(*root, "PCBV", 4))
        out.pcbVersion.emplace(readLittleEndian<std::uint16_t>(pcb->data()),
                               readLittleEndian<std::uint16_t>(pcb->data() + 2));

    const IffChunk& generator = *root->getContainer(kRiffTag, chunkId("EGEN"));
    readFineOffsets(generator, out);
    const IffChunk& coarse = required(generator, "EOFF");
    requireSize(coarse, 2 * kOffsetPointsVK7);
    readCodes(coarse, 0, out.coarseOffsetCodes);
    readGainTables(generator, out);
    readLimits(generator, out);
    return out;
}

}  // namespace Marlix
