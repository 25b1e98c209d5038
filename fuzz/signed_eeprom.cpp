// The checksummed, signed block of an instrument EEPROM, the input being the whole EEPROM. A block
// reads within its header's bounds; a tree that decodes survives the chunk round trip. The fuzzer
// cannot forge check values, so the block is read once more with its check value set right.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "support/chunkround.h"
#include "support/fuzzsupport.h"
#include "tests/usb/memoryeeprom.h"
#include "usb/eepromblock.h"

namespace {

using Marlix::kEepromBlockAddress;
using Marlix::kEepromBlockHeaderSize;
using Marlix::Testing::MemoryEepromFX;

void checkBlockRead(MemoryEepromFX& eeprom) {
    std::vector<std::uint8_t> block(Marlix::kEepromSignedBlockLimit);
    std::uint32_t length = static_cast<std::uint32_t>(block.size());
    if (!Marlix::readEepromBlock(eeprom, block.data(), length))
        return;
    Fuzz::Require(length <= block.size(), "a block read stays within its destination");
    const auto stored = eeprom.eeprom.begin() + kEepromBlockAddress + kEepromBlockHeaderSize;
    Fuzz::Require(length == 0 || std::equal(block.begin(), block.begin() + length, stored),
                  "a block read gives the stored bytes");
}

void checkSignedTree(MemoryEepromFX& eeprom) {
    Marlix::ObjectRef<Marlix::EepromIFF> tree;
    try {
        tree = Marlix::readEepromIff(eeprom);
    } catch (const std::runtime_error&) {
        return;
    }
    if (tree && tree->root() != nullptr)
        Fuzz::CheckChunkTreeRound(*tree->root());
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// False when the header's total leaves no whole block in the image.
bool setCheckValue(MemoryEepromFX& eeprom) {
    std::vector<std::uint8_t>& image = eeprom.eeprom;
    if (image.size() < kEepromBlockAddress + kEepromBlockHeaderSize)
        return false;
    std::uint8_t* const header = image.data() + kEepromBlockAddress;
    const std::uint32_t total = littleEndian32(header + 4);
    if (total < kEepromBlockHeaderSize || total > image.size() - kEepromBlockAddress)
        return false;
    const std::uint32_t check = Marlix::eepromCheckValue(eeprom, header + 4, total - 4);
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<std::uint8_t>(check >> (8 * i));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Marlix::ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX(std::vector<std::uint8_t>(data, data + size)));
    MemoryEepromFX& eeprom = *fx;
    checkBlockRead(eeprom);
    checkSignedTree(eeprom);
    if (setCheckValue(eeprom))
        checkSignedTree(eeprom);
    return 0;
}
