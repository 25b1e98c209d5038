// The LQ930's calibration reader over any chunk tree an EEPROM can hold: a tree it refuses ends as
// no calibration, nothing is read past a chunk, and a read calibration holds what its chunks hold,
// with the nominal full-scale codes where no channel container gives data words.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/iffchunk.h"
#include "hardware/hardware.h"
#include "models/lq930/calibrationlq930.h"
#include "support/fuzzsupport.h"

namespace {

using Marlix::chunkId;
using Marlix::IffChunk;

// Copies eight bytes in the host's byte order, through memcpy because chunk data need not be
// aligned for the words. The chunk must hold at least eight bytes, as its size is not checked
// here.
Marlix::DataWordsLQ930 wordsOf(const IffChunk& chunk) {
    Marlix::DataWordsLQ930 words{};
    std::memcpy(words.data(), chunk.data(), 8);
    return words;
}

// Call only with the scope of a tree the reader accepted: the chunks looked up here are
// dereferenced without a null check.
void checkScope(const IffChunk& scope, const Marlix::CalibrationLQ930& calibration) {
    double frequency = 0;
    std::memcpy(&frequency, scope.findChunk(chunkId("ESFM"))->data(), 8);
    // Compared as bits, because a NaN from the input would never equal itself as a double.
    Fuzz::Require(std::bit_cast<std::uint64_t>(frequency) == std::bit_cast<std::uint64_t>(calibration.maxSampleFrequency),
                  "the maximum sample frequency is its chunk's double");
    std::uint32_t length = 0;
    std::memcpy(&length, scope.findChunk(chunkId("RLMB"))->data(), 4);
    Fuzz::Require(length == calibration.maxRecordLength, "the maximum record length is its chunk's word");

    // Walks to the end since a later channel container overrides an earlier one: of two, the
    // second's words must be in the calibration.
    const IffChunk* last = nullptr;
    for (const IffChunk* channel = scope.findContainer(Marlix::kRiffTag, chunkId("ECHN")); channel != nullptr;
         channel = channel->findNextContainer(Marlix::kRiffTag, chunkId("ECHN")))
        last = channel;
    if (last == nullptr) {
        // The nominal range is symmetric, -32767 to 32767, so -32768 would fail.
        for (std::size_t i = 0; i < 4; ++i)
            Fuzz::Require(calibration.dataMin[i] == -0x7FFF && calibration.dataMax[i] == 0x7FFF,
                          "without a channel container the data words are the nominal full scale");
        return;
    }
    Fuzz::Require(calibration.dataMin == wordsOf(*last->findChunk(chunkId("EDMI"))) &&
                      calibration.dataMax == wordsOf(*last->findChunk(chunkId("EDMA"))),
                  "the data words are the last channel container's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<IffChunk> tree;
    try {
        tree = IffChunk::parse(data, static_cast<std::uint32_t>(size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    Marlix::CalibrationLQ930 calibration;
    // Only the reader's own refusal ends the run quietly; another exception type escapes and
    // counts as a finding.
    try {
        calibration = Marlix::readCalibrationLQ930(tree.get());
    } catch (const Marlix::AbstractHardware::ENoCalibration&) {
        return 0;
    }
    // One nonzero part is enough: 0 and 1 pass, 0 and 0 do not.
    Fuzz::Require(calibration.pcbVersionMajor != 0 || calibration.pcbVersionMinor != 0,
                  "a read calibration has a board version");
    // Points into the tree, which must outlive the check.
    const IffChunk* scope = tree->findContainer(Marlix::kRiffTag, chunkId("ESCP"));
    Fuzz::Require(scope != nullptr, "a read calibration has the scope's container");
    checkScope(*scope, calibration);
    return 0;
}
