#include "base/samplescaling.h"

#include <cstring>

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
void scaleIntegers(const RawScaling& scaling, std::int64_t zero, double step, const unsigned char* raw, float* values,
                   std::uint64_t count) {
    // Codes and the zero fit 32 bits, so the difference converts exactly in vector lanes.
    const auto zero32 = static_cast<std::int32_t>(zero);
    const double factor = scaling.gain * step;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::int32_t code = sampleAt<T>(raw, i);
        values[i] = static_cast<float>(scaling.offset + factor * static_cast<double>(code - zero32));
    }
}

template <class T>
void scaleFloats(const RawScaling& scaling, const unsigned char* raw, float* values, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        values[i] = static_cast<float>(scaling.offset + scaling.gain * static_cast<double>(sampleAt<T>(raw, i)));
    }
}

// The shifts the instruments use are constants to the compiler, so that the loop stays in 16-bit lanes.
template <class T, int kShift>
void decodeShifted(const WordCodes& codes, const unsigned char* words, unsigned char* decoded, std::uint64_t count) {
    const auto low = static_cast<T>(codes.low);
    const auto high = static_cast<T>(codes.high);
    const auto shift = kShift < 0 ? codes.shift : static_cast<std::uint32_t>(kShift);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto code = static_cast<T>(sampleAt<std::uint16_t>(words, i) >> shift);
        const T held = code > high ? high : code < low ? low : code;
        std::memcpy(decoded + i * sizeof(T), &held, sizeof(T));
    }
}

template <class T>
void decodeWords(const WordCodes& codes, const unsigned char* words, unsigned char* decoded, std::uint64_t count) {
    switch (codes.shift) {
        case 0:
            return decodeShifted<T, 0>(codes, words, decoded, count);
        case 2:
            return decodeShifted<T, 2>(codes, words, decoded, count);
        case 4:
            return decodeShifted<T, 4>(codes, words, decoded, count);
        case 8:
            return decodeShifted<T, 8>(codes, words, decoded, count);
        default:
            return decodeShifted<T, -1>(codes, words, decoded, count);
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

RawScaler::RawScaler(const RawScaling& scaling) : scaling_(scaling), scalable_(isScalableRawType(scaling.type)) {
    if (!scalable_ || scaling.type == kRawTypeFloat || scaling.type == kRawTypeDouble) {
        return;
    }
    zero_ = rawCodeValue(scaling.type, scaling.zero);
    // An unreachable largest code stands one step below the range's end.
    const std::int64_t top = rawCodeValue(scaling.type, scaling.max) + (scaling.maxReachable ? 0 : 1);
    step_ = top == zero_ ? 1.0 : scaling.range / static_cast<double>(top - zero_);
}

void RawScaler::scale(const void* raw, float* values, std::uint64_t count) const {
    const auto* bytes = static_cast<const unsigned char*>(raw);
    switch (scaling_.type) {
        case kRawTypeInt16:
            scaleIntegers<std::int16_t>(scaling_, zero_, step_, bytes, values, count);
            break;
        case kRawTypeUInt8:
            scaleIntegers<std::uint8_t>(scaling_, zero_, step_, bytes, values, count);
            break;
        case kRawTypeUInt16:
            scaleIntegers<std::uint16_t>(scaling_, zero_, step_, bytes, values, count);
            break;
        case kRawTypeFloat:
            if (scaling_.gain == 1.0 && scaling_.offset == 0.0) {
                std::memcpy(values, bytes, count * sizeof(float));
            } else {
                scaleFloats<float>(scaling_, bytes, values, count);
            }
            break;
        case kRawTypeDouble:
            scaleFloats<double>(scaling_, bytes, values, count);
            break;
        default:
            break;
    }
}

bool decodeWordCodes(const void* words, const WordCodes& codes, void* decoded, std::uint64_t count) {
    const auto* bytes = static_cast<const unsigned char*>(words);
    auto* out = static_cast<unsigned char*>(decoded);
    if (codes.type == kRawTypeUInt8) {
        decodeWords<std::uint8_t>(codes, bytes, out, count);
    } else if (codes.type == kRawTypeUInt16) {
        decodeWords<std::uint16_t>(codes, bytes, out, count);
    } else {
        return false;
    }
    return true;
}

bool scaleRawSamples(const RawScaling& scaling, const void* raw, float* values, std::uint64_t count) {
    const RawScaler scaler(scaling);
    if (!scaler.scalable()) {
        return false;
    }
    scaler.scale(raw, values, count);
    return true;
}

}  // namespace Marlix::Common
