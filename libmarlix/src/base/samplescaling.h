#pragma once
// Raw sample codes as the oscilloscope turns them into values: the five types it scales and ranges
// are 3 (signed 16-bit), 6 (unsigned 8-bit), 7 (unsigned 16-bit), 10 (float) and 11 (double).
// Buffers are accessed byte-wise, so they need no particular alignment.
#include <cstdint>

namespace Marlix::Common {

constexpr std::uint32_t kRawTypeInt16 = 3;
constexpr std::uint32_t kRawTypeUInt8 = 6;
constexpr std::uint32_t kRawTypeUInt16 = 7;
constexpr std::uint32_t kRawTypeFloat = 10;
constexpr std::uint32_t kRawTypeDouble = 11;

bool isScalableRawType(std::uint32_t type);

// The hardware hands codes over as 64-bit patterns; this reads one in the width and signedness of
// the integer type's samples, so a signed minimum reads negative whether or not it was sign-extended.
std::int64_t rawCodeValue(std::uint32_t type, std::uint64_t pattern);

// count copies of the zero code in the sample's width; all bytes 0 for the float types.
void fillRawZero(void* samples, std::uint32_t type, std::uint64_t zeroPattern, std::uint64_t count);

// The instruction sets the integer loops are built for, each holding the ones before it; every set
// gives the baseline's bits. Scaling and decoding take the widest the processor runs unless told a
// narrower one, as the tests do to compare them.
enum class InstructionSet : std::uint8_t { Baseline, Avx2, Avx512 };
InstructionSet widestInstructionSet();

// Codes of type 6 or 7 that arrive in the top bits of little-endian 16-bit words: each code is its
// word shifted right (by at most 16) in the type's width, then held within low and high the way
// clampDataInt holds samples, bounds from clampBoundsInt.
struct WordCodes {
    std::uint32_t type = 0;
    std::uint32_t shift = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// False, with nothing written, for another type.
bool decodeWordCodes(const void* words, const WordCodes& codes, void* decoded, std::uint64_t count,
                     InstructionSet set = widestInstructionSet());

struct RawScaling {
    std::uint32_t type = 0;
    std::uint64_t zero = 0;  // hardware code patterns
    std::uint64_t max = 0;
    bool maxReachable = true;
    double range = 0.0;  // volts at the largest code
    double gain = 1.0;
    double offset = 0.0;
};

// Scales the pieces of one record; every piece takes the same expression, so the values do not depend
// on how the record is cut.
class RawScaler {
  public:
    explicit RawScaler(const RawScaling& scaling, InstructionSet set = widestInstructionSet());
    bool scalable() const noexcept { return scalable_; }
    // Nothing written for a type it cannot scale.
    void scale(const void* raw, float* values, std::uint64_t count) const;

  private:
    RawScaling scaling_;
    bool scalable_ = false;
    std::int64_t zero_ = 0;
    double step_ = 1.0;
    InstructionSet set_;
};

// False, with nothing written, for a type it cannot scale.
bool scaleRawSamples(const RawScaling& scaling, const void* raw, float* values, std::uint64_t count);

}  // namespace Marlix::Common
