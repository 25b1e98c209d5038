/*
 * Converts raw samples to floats as offset plus gain times the scaled distance from the zero code,
 * and extracts clamped codes from 16-bit words. RawScaler works out zero and step once in its
 * constructor, so that scale only has to choose a loop by sample type. Integer scaling and word
 * decoding go through sampleLoops, which picks the copy built for an instruction set the processor
 * has; float and double samples use one common loop. scaleRawSamples joins construction, type
 * check and scaling for a single buffer.
 */
#include "base/samplescaling.h"

#include <algorithm>
#include <cstddef>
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

// Codes and the zero fit 32 bits, so the difference converts exactly in vector lanes.
struct CodeScale {
    // The code whose value is exactly the offset.
    std::int32_t zero = 0;
    // Value per code step, with the gain already multiplied in.
    double factor = 1.0;
    double offset = 0.0;
};

// Inlined into each instruction set's copy below, which the compiler then vectorises for that set.
template <class T>
[[gnu::always_inline]] inline void scaleIntegers(const CodeScale& scale, const unsigned char* raw,
                                                 float* values, std::uint64_t count) {
    // With zero 128, factor 0.25 and offset 0.5, code 132 gives 0.5 + 0.25 * 4 = 1.5.
    for (std::uint64_t i = 0; i < count; ++i) {
        // Widened to a signed 32-bit value before the subtraction, so that codes below zero give
        // negative distances: code 0 with zero 128 gives -128.
        const std::int32_t code = sampleAt<T>(raw, i);
        // The sum is formed in double and rounded to float once, at the end.
        values[i] = static_cast<float>(scale.offset + scale.factor * static_cast<double>(code - scale.zero));
    }
}

// The default stands for the unsigned 16-bit type; RawScaler::scale lets only the three integer
// types through to here.
[[gnu::always_inline]] inline void scaleCodesOfType(std::uint32_t type, const CodeScale& scale,
                                                    const unsigned char* raw, float* values,
                                                    std::uint64_t count) {
    switch (type) {
        case kRawTypeInt16:
            return scaleIntegers<std::int16_t>(scale, raw, values, count);
        case kRawTypeUInt8:
            return scaleIntegers<std::uint8_t>(scale, raw, values, count);
        default:
            return scaleIntegers<std::uint16_t>(scale, raw, values, count);
    }
}

// Floating-point samples are already values, so only gain and offset apply; the zero code, largest
// code and range play no part.
template <class T>
void scaleFloats(const RawScaling& scaling, const unsigned char* raw, float* values, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        values[i] = static_cast<float>(scaling.offset + scaling.gain * static_cast<double>(sampleAt<T>(raw, i)));
    }
}

// The shifts the instruments use are constants to the compiler, so that the loop stays in 16-bit lanes.
template <class T, int kShift>
[[gnu::always_inline]] inline void decodeShifted(const WordCodes& codes, const unsigned char* words,
                                                 unsigned char* decoded, std::uint64_t count) {
    // The bounds are narrowed to the code type, so for 8-bit codes they must lie within 0..255 to
    // keep their meaning.
    const auto low = static_cast<T>(codes.low);
    const auto high = static_cast<T>(codes.high);
    // A kShift of -1 means that the shift is known only at run time and comes from codes.
    const auto shift = kShift < 0 ? codes.shift : static_cast<std::uint32_t>(kShift);
    for (std::uint64_t i = 0; i < count; ++i) {
        // The word is unsigned, so zeros enter from the top: 0x1234 shifted by 4 is 0x123.
        // Narrowing to 8 bits comes before the clamp and would leave 0x23 of it, so the shift must
        // bring the code within the type for the bounds to act on its full value.
        const auto code = static_cast<T>(sampleAt<std::uint16_t>(words, i) >> shift);
        const T held = code > high ? high : code < low ? low : code;
        std::memcpy(decoded + i * sizeof(T), &held, sizeof(T));
    }
}

// Turns the run-time shift into a template argument. A shift without a case of its own runs the
// same loop with a variable count, so a new case can change the speed but not the codes.
template <class T>
[[gnu::always_inline]] inline void decodeWords(const WordCodes& codes, const unsigned char* words,
                                               unsigned char* decoded, std::uint64_t count) {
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

// Decides the output width: one byte per word for 8-bit codes, two for the others. decodeWordCodes
// has refused all but the two types before this point.
[[gnu::always_inline]] inline void decodeCodesOfType(const WordCodes& codes, const unsigned char* words,
                                                     unsigned char* decoded, std::uint64_t count) {
    if (codes.type == kRawTypeUInt8) {
        decodeWords<std::uint8_t>(codes, words, decoded, count);
    } else {
        decodeWords<std::uint16_t>(codes, words, decoded, count);
    }
}

// One copy of the loops per instruction set; the build forbids fused multiply-adds in this file, so
// every copy rounds the product and the sum apart and gives the baseline's bits.
struct SampleLoops {
    // The sample type is resolved behind the pointer, so one indirect call covers a whole buffer
    // and one entry per set serves all integer types.
    void (*scale)(std::uint32_t, const CodeScale&, const unsigned char*, float*, std::uint64_t);
    void (*decode)(const WordCodes&, const unsigned char*, unsigned char*, std::uint64_t);
};

// Built for the instruction set of the whole build, this copy must run on every processor the
// library supports, as it is the last fallback.
void scaleBaseline(std::uint32_t type, const CodeScale& scale, const unsigned char* raw, float* values,
                   std::uint64_t count) {
    scaleCodesOfType(type, scale, raw, values, count);
}

// The attribute lets the compiler use AVX2 in this function alone. Calling it on a processor
// without AVX2 would hit an illegal instruction, so it must be reached through sampleLoops.
[[gnu::target("avx2")]] void scaleAvx2(std::uint32_t type, const CodeScale& scale, const unsigned char* raw,
                                       float* values, std::uint64_t count) {
    scaleCodesOfType(type, scale, raw, values, count);
}

// The BW extension is asked for because it brings the 8- and 16-bit lanes that these sample types
// need.
[[gnu::target("avx512bw")]] void scaleAvx512(std::uint32_t type, const CodeScale& scale,
                                             const unsigned char* raw, float* values, std::uint64_t count) {
    scaleCodesOfType(type, scale, raw, values, count);
}

void decodeBaseline(const WordCodes& codes, const unsigned char* words, unsigned char* decoded,
                    std::uint64_t count) {
    decodeCodesOfType(codes, words, decoded, count);
}

[[gnu::target("avx2")]] void decodeAvx2(const WordCodes& codes, const unsigned char* words,
                                        unsigned char* decoded, std::uint64_t count) {
    decodeCodesOfType(codes, words, decoded, count);
}

[[gnu::target("avx512bw")]] void decodeAvx512(const WordCodes& codes, const unsigned char* words,
                                              unsigned char* decoded, std::uint64_t count) {
    decodeCodesOfType(codes, words, decoded, count);
}

// In the order of InstructionSet.
constexpr SampleLoops kSampleLoops[] = {
    {scaleBaseline, decodeBaseline},
    {scaleAvx2, decodeAvx2},
    {scaleAvx512, decodeAvx512},
};

// A set the processor lacks falls back to the widest it has.
const SampleLoops& sampleLoops(InstructionSet set) {
    // Both the minimum and the index rely on the enumerators counting up from 0, narrowest set
    // first. Asking for Avx512 on a processor that stops at AVX2 gives row 1.
    return kSampleLoops[static_cast<std::size_t>(std::min(set, widestInstructionSet()))];
}

}  // namespace

InstructionSet widestInstructionSet() {
    // The processor is asked once, on the first call; initialisation of a local static is
    // thread-safe, so concurrent first callers wait for the one answer.
    static const InstructionSet widest = [] {
        // Needed before the queries below in case the first call comes from very early start-up
        // code, before the compiler's runtime has gathered the processor data.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw")) {
            return InstructionSet::Avx512;
        }
        return __builtin_cpu_supports("avx2") ? InstructionSet::Avx2 : InstructionSet::Baseline;
    }();
    return widest;
}

// The integer types accepted have at most 16 bits, which is what lets RawScaler::scale narrow the
// zero code to 32 bits.
bool isScalableRawType(std::uint32_t type) {
    return type == kRawTypeInt16 || type == kRawTypeUInt8 || type == kRawTypeUInt16 || type == kRawTypeFloat ||
           type == kRawTypeDouble;
}

// Reads the low bits of a pattern as a sample of the type: 0xFFFE is 65534 - 65536 = -2 for type 3
// but 65534 for type 7.
std::int64_t rawCodeValue(std::uint32_t type, std::uint64_t pattern) {
    const std::uint32_t bits = dataRawTypeSize(type) * 8;
    // A 64-bit type needs no masking, and a shift by 64 below would be undefined. An unknown type,
    // with 0 bits, gets its pattern back as it is.
    if (bits == 0 || bits >= 64) {
        return static_cast<std::int64_t>(pattern);
    }
    // Bits above the sample's width are ignored, so a pattern that was sign-extended to 64 bits
    // gives the same code as the bare one.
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
    // For float and double the pattern is ignored, as all-zero bytes already mean 0.0.
    if (type == kRawTypeFloat || type == kRawTypeDouble || zeroPattern == 0) {
        std::memset(bytes, 0, count * size);
        return;
    }
    // Little-endian, as the instruments deliver their samples.
    for (std::uint32_t b = 0; b < size; ++b) {
        // Builds the first sample byte by byte, lowest first: 32768 in a 16-bit type becomes the
        // bytes 0x00 and 0x80. The loop after it copies that sample to the rest.
        bytes[b] = static_cast<unsigned char>(zeroPattern >> (8 * b));
    }
    for (std::uint64_t i = 1; i < count; ++i) {
        std::memcpy(bytes + i * size, bytes, size);
    }
}

RawScaler::RawScaler(const RawScaling& scaling, InstructionSet set)
    : scaling_(scaling), scalable_(isScalableRawType(scaling.type)), set_(set) {
    // For these types scale does not read zero_ or step_, so they need not be worked out.
    if (!scalable_ || scaling.type == kRawTypeFloat || scaling.type == kRawTypeDouble) {
        return;
    }
    zero_ = rawCodeValue(scaling.type, scaling.zero);
    // An unreachable largest code stands one step below the range's end.
    const std::int64_t top = rawCodeValue(scaling.type, scaling.max) + (scaling.maxReachable ? 0 : 1);
    // The range is the value span from the zero code to the top. With zero 32768 and an
    // unreachable largest code 65535, top is 65536 and a range of 1.0 gives a step of 1/32768;
    // were the code reachable, the divisor would be 32767. A top equal to zero would divide by 0,
    // hence the step of 1.0.
    step_ = top == zero_ ? 1.0 : scaling.range / static_cast<double>(top - zero_);
}

void RawScaler::scale(const void* raw, float* values, std::uint64_t count) const {
    const auto* bytes = static_cast<const unsigned char*>(raw);
    switch (scaling_.type) {
        case kRawTypeInt16:
        case kRawTypeUInt8:
        case kRawTypeUInt16:
            // Gain and step are multiplied once here, leaving one product and one sum per sample.
            sampleLoops(set_).scale(
                scaling_.type, {static_cast<std::int32_t>(zero_), scaling_.gain * step_, scaling_.offset},
                bytes, values, count);
            break;
        case kRawTypeFloat:
            // With nothing to apply the bits are copied, which also keeps the sign of a negative
            // zero that adding 0.0 would lose. The two buffers must not overlap.
            if (scaling_.gain == 1.0 && scaling_.offset == 0.0) {
                std::memcpy(values, bytes, count * sizeof(float));
            } else {
                scaleFloats<float>(scaling_, bytes, values, count);
            }
            break;
        case kRawTypeDouble:
            scaleFloats<double>(scaling_, bytes, values, count);
            break;
        // Nothing is written and nothing reported for other types, so callers have to ask
        // scalable() first.
        default:
            break;
    }
}

// The type is checked before any access, so on false the output is untouched.
bool decodeWordCodes(const void* words, const WordCodes& codes, void* decoded, std::uint64_t count,
                     InstructionSet set) {
    if (codes.type != kRawTypeUInt8 && codes.type != kRawTypeUInt16) {
        return false;
    }
    sampleLoops(set).decode(codes, static_cast<const unsigned char*>(words),
                            static_cast<unsigned char*>(decoded), count);
    return true;
}

// Builds a scaler for each call; where many buffers share one scaling, a kept RawScaler saves
// working out zero and step again.
bool scaleRawSamples(const RawScaling& scaling, const void* raw, float* values, std::uint64_t count) {
    const RawScaler scaler(scaling);
    if (!scaler.scalable()) {
        return false;
    }
    scaler.scale(raw, values, count);
    return true;
}

}  // namespace Marlix::Common
