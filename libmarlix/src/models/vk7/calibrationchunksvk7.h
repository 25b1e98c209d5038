#pragma once
// Reading the VK7's calibration chunks: values little-endian, sizes checked before any read.
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "base/byteorder.h"
#include "base/iffchunk.h"

namespace Marlix::CalibrationChunksVK7 {

// A number of T's width, integral or floating, from its little-endian bytes.
template <typename T>
T readLittleEndian(const std::uint8_t* bytes) {
    using Word = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    static_assert(sizeof(T) == sizeof(Word), "a 16-, 32- or 64-bit value");
    return std::bit_cast<T>(ByteOrder::readLittle<Word>({bytes, sizeof(T)}));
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
