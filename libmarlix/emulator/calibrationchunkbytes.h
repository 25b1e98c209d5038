#pragma once
// Calibration chunks as the emulated boards write them into their EEPROM images.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/iffchunk.h"

namespace Marlix::Emulator {

// Host order is little-endian on every machine we run on, as in the library's reader.
template <class T>
void put(std::string& bytes, T value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

inline void store(IffChunk& container, const char (&id)[5], const std::string& bytes) {
    container.setChunkData(chunkId(id), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace Marlix::Emulator
