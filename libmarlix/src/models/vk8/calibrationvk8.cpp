/*
 * Reads the calibration out of a tree of tagged chunks into one plain structure. The root supplies
 * the identity, an optional scope container the limits and raw blocks, and containers inside that
 * the per-channel data. Required chunks must have an exact size and throw otherwise, while
 * optional ones that are absent or too short leave a default in place. The structure is filled as
 * a local value, so a failure halfway never hands out a partial result. The public entry turns
 * every standard exception into a single error type.
 */
#include "models/vk8/calibrationvk8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/hardware.h"

namespace Marlix {
namespace {

constexpr double kStreamRateDefault = 4e8;
constexpr std::uint32_t kBlockRecordLengthDefault = 256000000;
constexpr std::uint32_t kMaxSampleFrequenciesSize = 48;
constexpr std::uint32_t kBandwidthsSize = 16;

// The caller has to make sure the chunk holds at least 4 bytes; both ways of fetching chunks below
// do that check.
std::uint32_t u32(const IffChunk& chunk) {
    return ByteOrder::readLittle<std::uint32_t>({chunk.data(), 4});
}

double f64(const std::uint8_t* bytes) {
    return std::bit_cast<double>(ByteOrder::readLittle<std::uint64_t>({bytes, 8}));
}

// For optional chunks: missing and too short both come back as null, so callers need one test.
// Longer chunks are accepted and their tail ignored.
const IffChunk* atLeast(const IffChunk& parent, const char (&id)[5], std::uint32_t size) {
    const IffChunk* chunk = parent.findChunk(chunkId(id));
    return chunk != nullptr && chunk->size() >= size ? chunk : nullptr;
}

// For required chunks: the size must match exactly, longer ones are refused too.
const IffChunk& sized(const IffChunk& parent, const char (&id)[5], std::uint32_t size) {
    const IffChunk& chunk = *parent.getChunk(chunkId(id));
    if (chunk.size() != size)
        throw std::length_error("Invalid size");
    return chunk;
}

// The expected size comes from the destination array, so changing a size constant also changes
// which chunks are accepted. BRGA, for example, must hold exactly 120 bytes.
template <std::size_t N>
void copyBlock(const IffChunk& parent, const char (&id)[5], std::array<std::uint8_t, N>& out) {
    std::copy_n(sized(parent, id, N).data(), N, out.begin());
}

// A missing chunk, an empty one and a first byte of 0 all count as false.
bool flag(const IffChunk* chunk) {
    return chunk != nullptr && chunk->size() != 0 && chunk->data()[0] != 0;
}

void readIdentity(const IffChunk& root, CalibrationVK8& out) {
    out.calibrationDate = u32(sized(root, "CALD", 4));
    out.serialNumber = u32(sized(root, "ESN ", 4));
    if (const IffChunk* chunk = atLeast(root, "EVID", 4))
        out.vendorId = u32(*chunk);
    if (const IffChunk* chunk = atLeast(root, "EWAR", 1))
        out.ewarValue = chunk->data()[0];
    if (const IffChunk* chunk = root.findChunk(chunkId("MDLN"))) {
        const auto* text = reinterpret_cast<const char*>(chunk->data());
        // The text ends at the first zero byte, or at the chunk's end when there is none, so it
        // needs no terminator.
        out.nameSuffix.assign(text, std::find(text, text + chunk->size(), '\0'));
    }
    // A chunk of another size is skipped and leaves both numbers 0, which the check below refuses.
    // The version is therefore required in effect, though either half alone may be 0.
    if (const IffChunk* chunk = root.findChunk(chunkId("PCBV")); chunk != nullptr && chunk->size() == 4) {
        out.pcbVersionMajor = ByteOrder::readLittle<std::uint16_t>({chunk->data(), 2});
        out.pcbVersionMinor = ByteOrder::readLittle<std::uint16_t>({chunk->data() + 2, 2});
    }
    if (out.pcbVersionMajor == 0 && out.pcbVersionMinor == 0)
        throw std::runtime_error("Invalid pcbVersion");
}

void readChannel(const IffChunk& container, CalibrationVK8& out) {
    std::uint32_t number = 0;
    // Without a usable NUM chunk the container counts as channel 0.
    if (const IffChunk* chunk = atLeast(container, "NUM ", 4))
        number = u32(*chunk);
    // Containers numbered 4 or above are skipped before their required chunks are looked at, so
    // they cannot make the whole reading fail.
    if (number >= kChannelsVK8)
        return;
    // Two containers with the same number write to the same record, and the later one wins.
    auto& record = out.channelRecords[number];
    const bool safeGround = flag(container.getChunk(chunkId("ECHS")));
    const bool connectionTest = flag(container.getChunk(chunkId("ECHC")));
    const IffChunk& bandwidths = sized(container, "ECHB", kBandwidthsSize);
    record[0] = flag(container.findChunk(chunkId("ECHE"))) ? 1 : 0;
    record[1] = safeGround ? 1 : 0;
    record[2] = connectionTest ? 1 : 0;
    // The three flags take bytes 0 to 2, so the four floats start at byte 3 and end at byte 18,
    // filling the 19 bytes exactly.
    std::copy_n(bandwidths.data(), kBandwidthsSize, record.begin() + 3);
    std::copy_n(sized(container, "EOHM", kOhmRecordSizeVK8).data(), kOhmRecordSizeVK8, out.ohmRecords[number].begin());
    out.hasOhmData = true;
}

void readScope(const IffChunk& scope, CalibrationVK8& out) {
    // These defaults apply only when a scope container exists but lacks the optional chunk;
    // without the container the fields stay 0.
    out.streamRateLimit = kStreamRateDefault;
    out.blockRecordLengthMax = kBlockRecordLengthDefault;
    if (const IffChunk* chunk = atLeast(scope, "DRMS", 8))
        out.streamRateLimit = f64(chunk->data());
    if (const IffChunk* chunk = atLeast(scope, "RLMB", 4))
        out.blockRecordLengthMax = u32(*chunk);
    // Six doubles of 8 bytes make the 48; entry 5 starts at byte 40. Once there is a scope
    // container, this chunk is required.
    const IffChunk* limits = atLeast(scope, "AMFM", kMaxSampleFrequenciesSize);
    if (limits == nullptr)
        throw std::runtime_error("Invalid Max SampleFrequency");
    for (std::size_t i = 0; i < out.maxSampleFrequencies.size(); ++i)
        out.maxSampleFrequencies[i] = f64(limits->data() + 8 * i);
    copyBlock(scope, "BRGA", out.fineGains);
    copyBlock(scope, "EDRA", out.codeCounts);
    copyBlock(scope, "EFSG", out.fullScales);
    copyBlock(scope, "EOFF", out.offsets);
    // The search restarts from the container just read, so each sibling is visited in turn.
    for (const IffChunk* container = scope.findContainer(kRiffTag, chunkId("ECHN")); container != nullptr;
         container = container->findNextContainer(kRiffTag, chunkId("ECHN")))
        readChannel(*container, out);
}

CalibrationVK8 read(const IffChunk* root) {
    if (root == nullptr || root->type() != kRiffTag || root->id() != chunkId("EINS"))
        throw std::logic_error("Invalid root");
    CalibrationVK8 out;
    readIdentity(*root, out);
    if (const IffChunk* scope = root->findContainer(kRiffTag, chunkId("ESCP")))
        readScope(*scope, out);
    return out;
}

}  // namespace

float CalibrationVK8::bandwidth(std::size_t channel, std::size_t index) const {
    const auto& record = channelRecords.at(channel);
    if (index >= 4)
        throw std::out_of_range("CalibrationVK8::bandwidth");
    // The float begins at an odd offset, so it is assembled from bytes: index 3 is read from bytes
    // 15 to 18.
    return std::bit_cast<float>(ByteOrder::readLittle<std::uint32_t>({record.data() + 3 + 4 * index, 4}));
}

CalibrationVK8 readCalibrationVK8(const IffChunk* root) {
    try {
        return read(root);
    } catch (const std::exception&) {
        // The original message is lost here: callers learn that the calibration is unusable, not
        // why.
        throw AbstractHardware::ENoCalibration();
    }
}

}  // namespace Marlix
