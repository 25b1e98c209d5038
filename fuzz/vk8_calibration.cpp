// The VK8's calibration reader over any chunk tree an EEPROM can hold: a tree without a usable
// calibration is refused as no calibration, never read past a chunk, and what is read is what the
// tree holds.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/iffchunk.h"
#include "hardware/hardware.h"
#include "models/vk8/calibrationvk8.h"
#include "support/fuzzsupport.h"

namespace {

using Marlix::chunkId;
using Marlix::IffChunk;

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Looks the chunks up again, apart from the reader, and compares them with its result. It holds
// only for a calibration that was read without an exception.
void checkScope(const IffChunk& scope, const Marlix::CalibrationVK8& calibration) {
    const IffChunk* limits = scope.findChunk(chunkId("AMFM"));
    // Six doubles of 8 bytes make the 48; a longer chunk passes and its rest is ignored.
    Fuzz::Require(limits != nullptr && limits->size() >= 48, "a read calibration has all six limits");
    for (std::size_t i = 0; i < 6; ++i) {
        double stored = 0;
        // Copied bytewise, since chunk data need not be aligned for a double.
        std::memcpy(&stored, limits->data() + 8 * i, 8);
        Fuzz::Require(same(calibration.maxSampleFrequencies[i], stored), "each limit is its chunk's double");
    }
    for (const std::uint32_t id : {chunkId("BRGA"), chunkId("EDRA"), chunkId("EFSG"), chunkId("EOFF")})
        Fuzz::Require(scope.findChunk(id) != nullptr, "a read calibration has every required block");
    const IffChunk* gains = scope.findChunk(chunkId("BRGA"));
    // The sizes are compared first, so memcmp runs only when they agree. The loop above has
    // already shown that the gains chunk exists.
    Fuzz::Require(gains->size() == calibration.fineGains.size() &&
                      std::memcmp(gains->data(), calibration.fineGains.data(), gains->size()) == 0,
                  "the fine gains are the chunk's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<IffChunk> tree;
    try {
        tree = IffChunk::parse(data, static_cast<std::uint32_t>(size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    Marlix::CalibrationVK8 calibration;
    try {
        // Only ENoCalibration counts as a refusal; another exception type leaves the function and
        // ends the run.
        calibration = Marlix::readCalibrationVK8(tree.get());
    } catch (const Marlix::AbstractHardware::ENoCalibration&) {
        return 0;
    }
    // One part above 0 is enough: 0.1 passes, 0.0 does not.
    Fuzz::Require(calibration.pcbVersionMajor != 0 || calibration.pcbVersionMinor != 0,
                  "a read calibration has a board version");
    const IffChunk* scope = tree->findContainer(Marlix::kRiffTag, chunkId("ESCP"));
    // A tree without this container can still be read, so its absence is checked against zeroed
    // limits and not treated as a refusal.
    if (scope == nullptr) {
        Fuzz::Require(calibration.streamRateLimit == 0 && calibration.blockRecordLengthMax == 0 &&
                          !calibration.hasOhmData,
                      "without instrument data every limit is 0 and nothing has resistance data");
        return 0;
    }
    checkScope(*scope, calibration);
    return 0;
}
