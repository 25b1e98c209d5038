#include "base/samplescaling.h"

#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/rawsamples.h"

namespace Marlix::Common {

namespace {

template <class T>
T sampleAt(const unsigned char* bytes, std::uint64_t index) {
    T value;
    std::memcpy(&value, bytes + index * sizeof(T), sizeof(T));
    return value;
}

template <class T>
void scaleIntegers(const RawScaling& scaling, const unsigned char* raw, float* values, std::uint64_t count) {
    const std::int64_t zero = rawCodeValue(scaling.type, scaling.zero);
    // An unreachable largest code stands one step below the range's end.
    const std::int64_t top = rawCodeValue(scaling.type, scaling.max) + (scaling.maxReachable ? 0 : 1);
    const double step = top == zero ? 1.0 : scaling.range / static_cast<double>(top - zero);
    const auto value = [&](T code) {
        return static_cast<float>(scaling.offset + scaling.gain * step *
                                                       static_cast<double>(static_cast<std::int64_t>(code) - zero));
    };
    // Long records look every code's value up in a table, filled by the same expression.
    using Pattern = std::make_unsigned_t<T>;
    constexpr std::uint64_t kCodes = std::uint64_t{1} << (8 * sizeof(T));
    if (count >= 4 * kCodes) {
        const auto table = std::make_unique_for_overwrite<float[]>(kCodes);
        for (std::uint64_t pattern = 0; pattern < kCodes; ++pattern) {
            table[pattern] = value(std::bit_cast<T>(static_cast<Pattern>(pattern)));
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            values[i] = table[sampleAt<Pattern>(raw, i)];
        }
        return;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        values[i] = value(sampleAt<T>(raw, i));
    }
}

template <class T>
void scaleFloats(const RawScaling& scaling, const unsigned char* raw, float* values, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        values[i] = static_cast<float>(scaling.offset + scaling.gain * static_cast<double>(sampleAt<T>(raw, i)));
    }
}

}  // namespace

bool isScalableRawType(std::uint32_t type) {
    return type == kRawTypeInt16 || type == kRawTypeUInt8 || type == kRawTypeUInt16 || type == kRawTypeFloat ||
           type == kRawTypeDouble;
}

std::int64_t rawCodeValue(std::uint32_t type, std::uint64_t pattern) {
    const std::uint32_t bits = dataRawTypeSize(type) * 8;
    if (bits == 0 || bits >= 64) {
        return static_cast<std::int64_t>(pattern);
    }
    const std::uint64_t value = pattern & ((std::uint64_t{1} << bits) - 1);
    const bool isSigned = type >= 2 && type <= 5;
    const std::uint64_t signBit = std::uint64_t{1} << (bits - 1);
    return isSigned && (value & signBit) != 0 ? static_cast<std::int64_t>(value) - static_cast<std::int64_t>(signBit << 1)
                                              : static_cast<std::int64_t>(value);
}

void fillRawZero(void* samples, std::uint32_t type, std::uint64_t zeroPattern, std::uint64_t count) {
    const std::uint32_t size = dataRawTypeSize(type);
    auto* bytes = static_cast<unsigned char*>(samples);
    if (size == 0 || count == 0) {
        return;
    }
    if (type == kRawTypeFloat || type == kRawTypeDouble || zeroPattern == 0) {
        std::memset(bytes, 0, count * size);
        return;
    }
    // Little-endian, as the instruments deliver their samples.
    for (std::uint32_t b = 0; b < size; ++b) {
        bytes[b] = static_cast<unsigned char>(zeroPattern >> (8 * b));
    }
    for (std::uint64_t i = 1; i < count; ++i) {
        std::memcpy(bytes + i * size, bytes, size);
    }
}

bool scaleRawSamples(const RawScaling& scaling, const void* raw, float* values, std::uint64_t count) {
    const auto* bytes = static_cast<const unsigned char*>(raw);
    switch (scaling.type) {
        case kRawTypeInt16:
            scaleIntegers<std::int16_t>(scaling, bytes, values, count);
            return true;
        case kRawTypeUInt8:
            scaleIntegers<std::uint8_t>(scaling, bytes, values, count);
            return true;
        case kRawTypeUInt16:
            scaleIntegers<std::uint16_t>(scaling, bytes, values, count);
            return true;
        case kRawTypeFloat:
            if (scaling.gain == 1.0 && scaling.offset == 0.0) {
                std::memcpy(values, bytes, count * sizeof(float));
            } else {
                scaleFloats<float>(scaling, bytes, values, count);
            }
            return true;
        case kRawTypeDouble:
            scaleFloats<double>(scaling, bytes, values, count);
            return true;
        default:
            return false;
    }
}

}  // namespace Marlix::Common
