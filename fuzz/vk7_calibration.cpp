// The VK7's calibration readers over any chunk tree an EEPROM can hold: a tree without a usable
// calibration is refused with the readers' own exceptions, never read past a chunk.
#include <memory>
#include <stdexcept>

#include "base/iffchunk.h"
#include "hardware/hardware.h"
#include "models/vk7/generatorcalibrationvk7.h"
#include "models/vk7/oscilloscopecalibrationvk7.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<Marlix::IffChunk> tree;
    try {
        tree = Marlix::IffChunk::parse(data, static_cast<std::uint32_t>(size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    try {
        const Marlix::GeneratorCalibrationVK7 generator = Marlix::readGeneratorCalibrationVK7(tree.get());
        Fuzz::Require(generator.identity.size() <= size, "the identity comes from the tree");
    } catch (const std::runtime_error&) {
    } catch (const Marlix::IffChunk::EChunkMissing&) {
    }
    try {
        const Marlix::OscilloscopeCalibrationVK7 scope = Marlix::readOscilloscopeCalibrationVK7(tree.get());
        Fuzz::Require(scope.ohmOptionLevel <= 3, "a resistance option level is 0 to 3");
    } catch (const Marlix::AbstractHardware::ENoCalibration&) {
    }
    return 0;
}
