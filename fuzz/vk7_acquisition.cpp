// The VK7's trigger registers as the instrument answers them, read against any set-up, and the
// fetch of the record they place: the trigger lies in the memory, a trigger move stays the shorter
// way round, and a fetch reads within its slice and writes within the samples asked for. The slice
// and the destination are exactly as large as they say, so the sanitizer sees any access past them.
#include <stdexcept>
#include <string_view>
#include <vector>

#include "models/vk7/blockfetchvk7.h"
#include "models/vk7/measurementrecordvk7.h"
#include "support/fuzzsupport.h"

namespace {

using namespace Marlix;

// takeLayout reduces the length modulo this plus one, so both 0 and 0x20000 itself can occur.
constexpr std::uint32_t kMemoryLengthLimit = 0x20000;

// The fields are taken in a fixed order, so moving one changes what every stored input means. One
// byte carries the five flags: 0x0B (bits 0, 1 and 3) gives interleave, the first channel alone
// and ignoreHoldOff.
AcquisitionLayoutVK7 takeLayout(Fuzz::Input& input) {
    AcquisitionLayoutVK7 layout;
    layout.memoryLength = input.take<std::uint32_t>() % (kMemoryLengthLimit + 1);
    const auto flags = input.take<std::uint8_t>();
    layout.singleChannelInterleave = (flags & 1) != 0;
    layout.channelEnabled = {(flags & 2) != 0, (flags & 4) != 0};
    layout.ignoreHoldOff = (flags & 8) != 0;
    layout.combiMode = (flags & 16) != 0;
    layout.clockMode = input.take<std::uint8_t>() % 5;
    layout.clockDivider = input.take<std::uint16_t>();
    layout.triggerOffset = input.take<std::uint32_t>();
    layout.preSampleCount = input.take<std::uint32_t>();
    layout.holdOffCount = input.take<std::uint8_t>();
    return layout;
}

// Nothing is masked or reduced here, so measurementRecordVK7 must cope with every value a register
// can hold.
SegmentRegistersVK7 takeRegisters(Fuzz::Input& input) {
    SegmentRegistersVK7 registers;
    registers.triggerAddress = input.take<std::uint32_t>();
    registers.triggerGranules = input.take<std::uint32_t>();
    registers.channelPhases = input.take<std::uint8_t>();
    registers.extInputs = input.take<std::uint8_t>();
    registers.generatorInputs = input.take<std::uint8_t>();
    registers.specialSources = input.take<std::uint8_t>();
    registers.stamp = input.take<std::uint16_t>();
    return registers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input input{data, size};
    const AcquisitionLayoutVK7 layout = takeLayout(input);
    const SegmentRegistersVK7 registers = takeRegisters(input);
    const std::uint64_t memory = sampleMemorySizeVK7(layout.memoryLength, layout.singleChannelInterleave);

    MeasurementRecord record;
    try {
        record = measurementRecordVK7(registers, layout);
    } catch (const std::runtime_error& error) {
        // Any other message fails the run, so a new std::runtime_error in the reader shows up here
        // instead of passing as a refusal.
        Fuzz::Require(std::string_view(error.what()) == "Should not happen!", "only unlisted latencies throw");
        Fuzz::Require(layout.ignoreHoldOff, "nothing is corrected without an awaited trigger");
        return 0;
    }
    // An empty memory has no position to lie in, so the bound is asked only of a memory above 0.
    Fuzz::Require(memory == 0 || record.triggerPosition < memory, "the trigger lies in the memory");

    // The guard keeps the modulo below from dividing by zero. With no memory, the target's four
    // bytes stay in the input and start takes them.
    if (memory > 0) {
        // The move works on a copy, since the fetch below still needs the record's own trigger
        // position.
        MeasurementRecord moved = record;
        const std::uint64_t target = input.take<std::uint32_t>() % memory;
        moveTriggerPositionVK7(moved, target, memory);
        Fuzz::Require(moved.triggerPosition == target, "the trigger moves where it is put");
        // The sum is widened to 64 bits so that it cannot wrap. With a memory of 1000, 300 valid
        // pre-samples may become at most 800.
        Fuzz::Require(moved.validPreSampleCount <= std::uint64_t{record.validPreSampleCount} + memory / 2,
                      "a move goes the shorter way round");
    }

    // The range is 0 to twice the memory, so fetches starting at or past the end occur too; the
    // added 1 also keeps the modulo valid for a memory of 0.
    const std::uint32_t start = input.take<std::uint32_t>() % (2 * static_cast<std::uint32_t>(memory) + 1);
    const std::uint32_t count = input.take<std::uint32_t>() % (2 * static_cast<std::uint32_t>(memory) + 1);
    const std::uint32_t sampleSize = (input.take<std::uint8_t>() & 1) != 0 ? 1 : 2;
    std::vector<std::uint8_t> slice(2 * memory);
    // The count is widened before the multiplication, and the buffer holds exactly that many
    // samples of 1 or 2 bytes.
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(count) * sampleSize);
    const RecordWindowVK7 window{record.triggerPosition, layout.preSampleCount, layout.memoryLength,
                                 layout.singleChannelInterleave};
    const std::uint32_t copied =
        copyRecordSamplesVK7(slice.data(), window, start, count, sampleSize, destination.data());
    Fuzz::Require(copied <= count, "never more than asked for");
    // The subtraction is made only for a start inside the memory, as it would wrap otherwise. With
    // a memory of 1000, start 900 allows 100 samples and start 1000 none.
    Fuzz::Require(start < memory ? copied <= memory - start : copied == 0, "never more than the record holds");
    return 0;
}
