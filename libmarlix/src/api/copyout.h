#pragma once
// Copying results into the caller's buffers, and turning the library's stored values into the
// interface's forms.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Marlix::Api {

// Both a buffer and a non-zero count are needed before anything is copied; either missing asks for
// the size only.
template <class T>
bool bufferGiven(const T* buffer, uint32_t count) noexcept {
    return buffer != nullptr && count != 0;
}

// An input buffer and its count agree when both or neither are given.
template <class T>
bool bufferPairConsistent(const T* buffer, uint32_t count) noexcept {
    return (buffer == nullptr) == (count == 0);
}

// Copies min(count, values) elements when the buffer is given; returns the number of values.
template <class T>
uint32_t copyArrayOut(std::span<const T> values, T* buffer, uint32_t count) noexcept {
    if (bufferGiven(buffer, count))
        std::copy_n(values.begin(), std::min<std::size_t>(count, values.size()), buffer);
    return static_cast<uint32_t>(values.size());
}

inline uint32_t copyDoublesOut(const std::vector<double>& values, double* buffer, uint32_t count) noexcept {
    return copyArrayOut<double>(values, buffer, count);
}

// Copies at most length characters, zero-padded, without a terminator when the text fills the
// buffer; returns the text's full length. An empty text reports NOT_SUPPORTED when notSupportedIfEmpty
// is set.
uint32_t copyStringOut(std::string_view text, char* buffer, uint32_t length, bool notSupportedIfEmpty) noexcept;
// The name and, only when the name leaves room, the suffix behind it; returns both lengths summed.
// NOT_SUPPORTED (when asked for) only when both are empty.
uint32_t copyNameOut(std::string_view name, std::string_view suffix, char* buffer, uint32_t length,
                     bool notSupportedIfEmpty) noexcept;

// channelCount flags; flag i is array[i] != 0 where the array reaches, false beyond.
std::vector<bool> boolArrayToBitVector(uint32_t channelCount, const uint8_t* array, uint32_t arrayLength);

// A version stored as two words, low word first.
constexpr uint64_t readVersion(uint32_t lowWord, uint32_t highWord) noexcept {
    return (static_cast<uint64_t>(highWord) << 32) | lowWord;
}

// Connector types 1..3 as the bits 1, 2, 4; anything else 0.
constexpr uint32_t connectorTypeMask(uint32_t connectorType) noexcept {
    return connectorType >= 1 && connectorType <= 3 ? 1u << (connectorType - 1) : 0;
}

// Raw sample types 2..11 as the bits 1 << (type - 2); anything else 0.
constexpr uint32_t dataRawTypeMask(uint32_t rawType) noexcept {
    return rawType >= 2 && rawType <= 11 ? 1u << (rawType - 2) : 0;
}

// A tri-state result 1 or 2 as a byte; anything else 0.
constexpr uint8_t triStateValue(int32_t triState) noexcept {
    return triState == 1 || triState == 2 ? static_cast<uint8_t>(triState) : 0;
}

}  // namespace Marlix::Api
