/*
 * Reads the calibration tree into one OscilloscopeCalibrationVK7 that starts from its defaults:
 * the identity from the root, the limits from "ESCP", then the "ECHN" containers one after
 * another. The resistance level in the result also carries state between containers: the first one
 * that confirms a level fixes it for those after it, and the end of the walk keeps it or resets it
 * to 0. An exception on the way discards the partly filled result.
 */
#include "models/vk7/oscilloscopecalibrationvk7.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "hardware/hardware.h"
#include "models/vk7/calibrationchunksvk7.h"
#include "models/vk7/identityvk7.h"

namespace Marlix {
namespace {

using namespace CalibrationChunksVK7;

constexpr std::uint32_t kOhmCalibrationSize = 16;
constexpr std::uint32_t kOhmCalibrationSizeLevel3 = 32;

// Does not check the chunk's length: it must hold at least N * sizeof(T) bytes, which the callers
// ensure by asking for the exact size, such as 36 bytes for nine 32-bit words.
template <typename T, std::size_t N>
void readArray(const IffChunk& chunk, std::array<T, N>& out) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = readLittleEndian<T>(chunk.data() + sizeof(T) * i);
}

void readIdentity(const IffChunk* root, OscilloscopeCalibrationVK7& out) {
    IdentityVK7 identity = readIdentityVK7(root);
    out.identity = std::move(identity.record);
    out.nameSuffix = std::move(identity.nameSuffix);
    out.pcbVersion = readPcbVersionVK7(*root);
    if (const IffChunk* temperature = optionalAtLeast(*root, "ETMP", 2))
        out.calibrationTemperature = readLittleEndian<std::int16_t>(temperature->data());
}

void readLimits(const IffChunk& scope, OscilloscopeCalibrationVK7& out) {
    // A short chunk replaces just the leading limits: 16 bytes set the first two and leave the
    // third at 100e6. A longer one is cut at the array's end.
    if (const IffChunk* chunk = scope.findChunk(chunkId("ESFM")))
        std::memcpy(out.maxSampleFrequencies.data(), chunk->data(),
                    std::min<std::size_t>(chunk->size(), sizeof out.maxSampleFrequencies));
    if (const IffChunk* chunk = optionalAtLeast(scope, "RLMB", 4))
        out.blockRecordLengthMax = readLittleEndian<std::uint32_t>(chunk->data());
    if (const IffChunk* chunk = optionalAtLeast(scope, "DRMS", 8))
        out.streamRateLimit = readLittleEndian<double>(chunk->data());
    // Shorter would leave clock modes without a coarse gain.
    const IffChunk& coarse = required(scope, "EFSG");
    if (coarse.size() < kClockModesVK7)
        throw std::length_error("Invalid size");
    std::copy_n(coarse.data(), kClockModesVK7, out.coarseGainByClockMode.begin());

    // The chunks hold no code for 8 bits. Their three values go to indexes 1 to 3, so index 0
    // keeps its default.
    std::array<std::uint16_t, 3> codes{};
    if (const IffChunk* chunk = optionalSized(scope, "EDMI", 6)) {
        readArray(*chunk, codes);
        std::copy(codes.begin(), codes.end(), out.rawMinCodes.begin() + 1);
    }
    if (const IffChunk* chunk = optionalSized(scope, "EDMA", 6)) {
        readArray(*chunk, codes);
        std::copy(codes.begin(), codes.end(), out.rawMaxCodes.begin() + 1);
    }
}

// The option level the container's resistance calibration confirms, or nothing.
std::optional<std::uint16_t> readOhmCalibration(const IffChunk& container, std::uint16_t level,
                                                OscilloscopeChannelCalibrationVK7& channel) {
    struct Variant {
        const char (&id)[5];
        std::uint32_t size;
        std::uint16_t level;
    };
    // With level 0 the variants are tried in this order and the first one present wins. Once a
    // level is fixed, just its own variant counts: after a channel at level 2, a container with
    // "EOHM" alone gives nothing.
    for (const Variant variant : {Variant{"EOHM", kOhmCalibrationSize, 1}, Variant{"EOH2", kOhmCalibrationSize, 2},
                                  Variant{"EOH3", kOhmCalibrationSizeLevel3, 3}}) {
        if (level != 0 && level != variant.level)
            continue;
        if (const IffChunk* chunk = optionalSized(container, variant.id, variant.size)) {
            std::copy_n(chunk->data(), variant.size, channel.ohmCalibration.begin());
            return variant.level;
        }
    }
    return std::nullopt;
}

// True when the container counts as a channel with resistance calibration.
bool readChannel(const IffChunk& container, OscilloscopeCalibrationVK7& out) {
    std::uint32_t number = 0;
    if (const IffChunk* chunk = optionalAtLeast(container, "NUM ", 4))
        number = readLittleEndian<std::uint32_t>(chunk->data());
    // A number past the second channel is skipped without an error and does not count for the
    // resistance option.
    if (number >= kChannelsVK7)
        return false;
    if (number == 0) {
        const IffChunk& both = requiredSized(container, "EBGS", 72);
        // Channel 0's container carries the mode 0 words of both channels, interleaved by range:
        // range 3 of channel 1 lies at byte 8 * 3 + 4 = 28.
        for (std::size_t range = 0; range < kVoltsRangesVK7; ++range)
            for (std::size_t c = 0; c < kChannelsVK7; ++c)
                out.gainWordsMode0[range][c] = readLittleEndian<std::uint32_t>(both.data() + 8 * range + 4 * c);
    }
    auto& channel = out.channels[number];
    readArray(requiredSized(container, "EBGD", 36), channel.gainWordsMode1);
    std::copy_n(requiredSized(container, "EBGQ", 18).data(), 18, channel.gainWordsQuad.begin());
    readArray(requiredSized(container, "BGQP", 18), channel.gainWordsMode3);
    const IffChunk& offsets = requiredSized(container, "EOFF", 72);
    // Nine 16-bit codes per clock mode, one mode after another: mode 2, range 3 lies at byte 2 *
    // (9 * 2 + 3) = 42.
    for (std::size_t mode = 0; mode < kClockModesVK7; ++mode)
        for (std::size_t range = 0; range < kVoltsRangesVK7; ++range)
            channel.offsetCodes[mode][range] =
                readLittleEndian<std::uint16_t>(offsets.data() + 2 * (kVoltsRangesVK7 * mode + range));
    if (const IffChunk* chunk = optionalSized(container, "EETC", 32))
        readArray(*chunk, channel.temperatureCoefficients);

    const auto level = readOhmCalibration(container, out.ohmOptionLevel, channel);
    if (level)
        out.ohmOptionLevel = *level;
    return level.has_value();
}

OscilloscopeCalibrationVK7 read(const IffChunk* root) {
    OscilloscopeCalibrationVK7 out;
    readIdentity(root, out);

    const IffChunk& scope = *root->getContainer(kRiffTag, chunkId("ESCP"));
    readLimits(scope, out);

    int withResistance = 0;
    for (const IffChunk* container = scope.getContainer(kRiffTag, chunkId("ECHN")); container != nullptr;
         container = container->findNextContainer(kRiffTag, chunkId("ECHN"))) {
        if (readChannel(*container, out))
            ++withResistance;
    }
    // The option holds if exactly two containers confirmed the level. Level 3 also needs the
    // 10-byte "EOH3" beside the channel containers, distinct from the 32-byte one inside them.
    const bool configured = out.ohmOptionLevel != 3 || optionalSized(scope, "EOH3", 10) != nullptr;
    if (withResistance != 2 || !configured)
        out.ohmOptionLevel = 0;
    else if (out.ohmOptionLevel == 3)
        readArray(*optionalSized(scope, "EOH3", 10), out.ohmOptionConfig);
    return out;
}

}  // namespace

OscilloscopeCalibrationVK7 readOscilloscopeCalibrationVK7(const IffChunk* root) {
    try {
        return read(root);
    } catch (const std::exception&) {
        // Folds any standard exception, such as the std::length_error for a short "EFSG", into the
        // one error the header promises.
        throw AbstractHardware::ENoCalibration();
    }
}

}  // namespace Marlix
