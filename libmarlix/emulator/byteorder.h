#pragma once
// Words in byte buffers in a stated order, whatever the host's: the emulated driver and instruments
// answer in the order the real ones use, field by field. Kept apart from the library's own helper
// on purpose: a fault in one would otherwise cancel out in every test that pairs them.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace Marlix::Emulator {

namespace ByteOrder {

// A buffer shorter than the word is a fault of the caller's size checks.
inline void requireBytes(std::size_t available, std::size_t needed) {
    if (available < needed)
        throw std::out_of_range("Byte buffer shorter than the word");
}

template <std::unsigned_integral T>
T readLittle(std::span<const std::uint8_t> bytes) {
    requireBytes(bytes.size(), sizeof(T));
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>(value << 8 | bytes[i]);
    return value;
}

template <std::unsigned_integral T>
T readBig(std::span<const std::uint8_t> bytes) {
    requireBytes(bytes.size(), sizeof(T));
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value << 8 | bytes[i]);
    return value;
}

template <std::unsigned_integral T>
void writeLittle(std::span<std::uint8_t> bytes, T value) {
    requireBytes(bytes.size(), sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral T>
void writeBig(std::span<std::uint8_t> bytes, T value) {
    requireBytes(bytes.size(), sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[sizeof(T) - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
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

}  // namespace Marlix::Emulator
