#pragma once
// The data block a model's verification object hands out through its hardware IO request: little-endian
// fields packed without gaps at fixed offsets, whatever the host's layout of a struct would be.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/byteorder.h"

namespace Marlix {

template <std::size_t Size>
class VerificationBlock {
  public:
    static constexpr std::uint32_t size() { return static_cast<std::uint32_t>(Size); }
    const std::uint8_t* data() const { return bytes_.data(); }

    double doubleAt(std::size_t offset) const { return std::bit_cast<double>(wordAt<std::uint64_t>(offset)); }
    void setDoubleAt(std::size_t offset, double value) { setWordAt(offset, std::bit_cast<std::uint64_t>(value)); }
    std::uint32_t u32At(std::size_t offset) const { return wordAt<std::uint32_t>(offset); }
    void setU32At(std::size_t offset, std::uint32_t value) { setWordAt(offset, value); }

  private:
    template <class Word>
    Word wordAt(std::size_t offset) const {
        return ByteOrder::readLittle<Word>(from(offset));
    }

    template <class Word>
    void setWordAt(std::size_t offset, Word word) {
        ByteOrder::writeLittle<Word>(from(offset), word);
    }

    // An offset past the end leaves an empty span, which the byte-order helper refuses.
    std::span<std::uint8_t> from(std::size_t offset) { return std::span(bytes_).subspan(std::min(offset, Size)); }
    std::span<const std::uint8_t> from(std::size_t offset) const {
        return std::span(bytes_).subspan(std::min(offset, Size));
    }

    std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace Marlix
