#pragma once
// Reading the VK7's calibration chunks: values little-endian, sizes checked before any read.
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "base/iffchunk.h"

namespace Marlix::CalibrationChunksVK7 {

template <typename T>
T readLittleEndian(const std::uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);  // the library runs on little-endian hosts only
    return value;
}

inline const IffChunk& required(const IffChunk& parent, const char (&id)[5]) {
    return *parent.getChunk(chunkId(id));
}

inline void requireSize(const IffChunk& chunk, std::uint32_t size) {
    if (chunk.size() != size)
        throw std::runtime_error("Invalid size");
}

inline const IffChunk& requiredSized(const IffChunk& parent, const char (&id)[5], std::uint32_t size) {
    const IffChunk& chunk = required(parent, id);
    requireSize(chunk, size);
    return chunk;
}

// Null when absent or not of the size its content needs.
inline const IffChunk* optionalSized(const IffChunk& parent, const char (&id)[5], std::uint32_t size) {
    const IffChunk* chunk = parent.findChunk(chunkId(id));
    return chunk != nullptr && chunk->size() == size ? chunk : nullptr;
}

inline const IffChunk* optionalAtLeast(const IffChunk& parent, const char (&id)[5], std::uint32_t size) {
    const IffChunk* chunk = parent.findChunk(chunkId(id));
    return chunk != nullptr && chunk->size() >= size ? chunk : nullptr;
}

}  // namespace Marlix::CalibrationChunksVK7
