#pragma once
// Chunk trees as the models read them: serialised, and held in an EEPROM object.
#include <cstdint>
#include <vector>

#include "base/eeprom.h"
#include "base/iffchunk.h"
#include "base/objectref.h"

namespace Marlix::Testing {

inline ObjectRef<EepromIFF> eepromOf(const std::vector<uint8_t>& tree) {
    ObjectRef<EepromIFF> eeprom(new EepromIFF);
    eeprom->setData(tree.data(), static_cast<uint32_t>(tree.size()));
    return eeprom;
}

inline std::vector<uint8_t> serializedTree(const IffChunk& root) {
    std::vector<uint8_t> out(root.serializedSize());
    IffChunk::serialize(&root, out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

}  // namespace Marlix::Testing
