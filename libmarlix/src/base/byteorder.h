#pragma once
// Words in byte buffers in a stated order, whatever the host's: the instruments, the driver and the
// files we read and write fix the order of every field.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace Marlix {

namespace ByteOrder {

// A buffer shorter than the word is a fault of the caller's size checks.
inline void requireBytes(std::size_t available, std::size_t needed) {
    if (available < needed)
        throw std::out_of_range("Byte buffer shorter than the word");
}

// A word of `width` bytes (1 to 8): register fields and records come in widths of their own.
inline void requireWidth(std::size_t width) {
    if (width == 0 || width > sizeof(std::uint64_t))
        throw std::invalid_argument("Word width outside 1 to 8 bytes");
}

inline std::uint64_t readLittle(std::span<const std::uint8_t> bytes, std::size_t width) {
    requireWidth(width);
    requireBytes(bytes.size(), width);
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

inline std::uint64_t readBig(std::span<const std::uint8_t> bytes, std::size_t width) {
    requireWidth(width);
    requireBytes(bytes.size(), width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The low `width` bytes of the value; the higher ones are dropped.
inline void writeLittle(std::span<std::uint8_t> bytes, std::uint64_t value, std::size_t width) {
    requireWidth(width);
    requireBytes(bytes.size(), width);
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void writeBig(std::span<std::uint8_t> bytes, std::uint64_t value, std::size_t width) {
    requireWidth(width);
    requireBytes(bytes.size(), width);
    for (std::size_t i = 0; i < width; ++i)
        bytes[width - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral T>
T readLittle(std::span<const std::uint8_t> bytes) {
    return static_cast<T>(readLittle(bytes, sizeof(T)));
}

template <std::unsigned_integral T>
T readBig(std::span<const std::uint8_t> bytes) {
    return static_cast<T>(readBig(bytes, sizeof(T)));
}

template <std::unsigned_integral T>
void writeLittle(std::span<std::uint8_t> bytes, T value) {
    writeLittle(bytes, value, sizeof(T));
}

template <std::unsigned_integral T>
void writeBig(std::span<std::uint8_t> bytes, T value) {
    writeBig(bytes, value, sizeof(T));
}

}  // namespace ByteOrder

// The first bytes of the span; std::out_of_range when it is shorter than the word.
inline std::uint16_t readLE16(std::span<const std::uint8_t> bytes) {
    return ByteOrder::readLittle<std::uint16_t>(bytes);
}
inline std::uint32_t readLE32(std::span<const std::uint8_t> bytes) {
    return ByteOrder::readLittle<std::uint32_t>(bytes);
}
inline std::uint64_t readLE64(std::span<const std::uint8_t> bytes) {
    return ByteOrder::readLittle<std::uint64_t>(bytes);
}
inline std::uint16_t readBE16(std::span<const std::uint8_t> bytes) {
    return ByteOrder::readBig<std::uint16_t>(bytes);
}
inline std::uint32_t readBE32(std::span<const std::uint8_t> bytes) {
    return ByteOrder::readBig<std::uint32_t>(bytes);
}
inline std::uint64_t readBE64(std::span<const std::uint8_t> bytes) {
    return ByteOrder::readBig<std::uint64_t>(bytes);
}

inline void writeLE16(std::span<std::uint8_t> bytes, std::uint16_t value) {
    ByteOrder::writeLittle(bytes, value);
}
inline void writeLE32(std::span<std::uint8_t> bytes, std::uint32_t value) {
    ByteOrder::writeLittle(bytes, value);
}
inline void writeLE64(std::span<std::uint8_t> bytes, std::uint64_t value) {
    ByteOrder::writeLittle(bytes, value);
}
inline void writeBE16(std::span<std::uint8_t> bytes, std::uint16_t value) {
    ByteOrder::writeBig(bytes, value);
}
inline void writeBE32(std::span<std::uint8_t> bytes, std::uint32_t value) {
    ByteOrder::writeBig(bytes, value);
}
inline void writeBE64(std::span<std::uint8_t> bytes, std::uint64_t value) {
    ByteOrder::writeBig(bytes, value);
}

// The byte with its bit order turned round, for chips clocked in least significant bit first.
inline std::uint8_t reversedBits(std::uint8_t byte) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        out = static_cast<std::uint8_t>(out << 1 | (byte >> bit & 1));
    return out;
}

}  // namespace Marlix
