// The raw-sample functions over instrument data: a header picks the function, the type and the
// counts, the rest is the samples. Every buffer is exactly as large as the call says, so the
// sanitizer sees any access past it.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rawsamples.h"
#include "base/samplescaling.h"
#include "support/fuzzsupport.h"

namespace {

using namespace Marlix::Common;

// Floating-point samples lie within finite bounds after clamping.
template <typename T>
void checkClampedFloats(const std::vector<std::uint8_t>& bytes, double minimum, double maximum) {
    // Stops before a trailing partial sample: 10 bytes hold floats at 0 and 4, and the last 2
    // bytes are not looked at.
    for (std::size_t at = 0; at + sizeof(T) <= bytes.size(); at += sizeof(T)) {
        T sample;
        // Copied out because the byte buffer holds no T objects to point at.
        std::memcpy(&sample, bytes.data() + at, sizeof(T));
        // A NaN compares false with both bounds, so it is left out. The bounds are rounded to T
        // first: the float nearest 0.1 is slightly above the double 0.1 and would otherwise count
        // as too large.
        if (!std::isnan(sample))
            Fuzz::Require(sample >= static_cast<T>(minimum) && sample <= static_cast<T>(maximum),
                          "clamped samples lie within the bounds");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input in{data, size};
    // The remainder folds any byte onto the cases 0 to 6.
    const auto operation = in.take<std::uint8_t>() % 7;
    const std::uint32_t type = in.take<std::uint8_t>() % 13;
    const std::uint32_t sampleSize = dataRawTypeSize(type);
    // Taken before the cases read their own parameters. The shifts use this copy with the count
    // below, so their shift byte is also the first sample byte; the other cases assign the samples
    // anew.
    std::vector<std::uint8_t> samples(in.data, in.data + in.size);
    // Whole samples only, and 0 for a type without a size, which also avoids dividing by zero.
    const std::uint64_t count = sampleSize ? samples.size() / sampleSize : 0;
    switch (operation) {
    case 0: {
        const double minimum = in.take<double>();
        const double maximum = in.take<double>();
        // The two bounds have left the input by now, so the samples are fewer and must be counted
        // again.
        samples.assign(in.data, in.data + in.size);
        const std::uint64_t clampCount = sampleSize ? samples.size() / sampleSize : 0;
        const bool clamped = clampData(samples.data(), type, clampCount, minimum, maximum);
        // With a minimum above the maximum no sample could pass, so the result is checked only for
        // ordered, finite bounds and a clamp that reported success.
        if (clamped && std::isfinite(minimum) && std::isfinite(maximum) && minimum <= maximum) {
            if (type == 10)
                checkClampedFloats<float>(samples, minimum, maximum);
            if (type == 11)
                checkClampedFloats<double>(samples, minimum, maximum);
        }
        break;
    }
    case 1: {
        const auto minimum = in.take<std::int64_t>();
        const auto maximum = in.take<std::int64_t>();
        samples.assign(in.data, in.data + in.size);
        (void)clampDataInt(samples.data(), type, sampleSize ? samples.size() / sampleSize : 0, minimum, maximum);
        break;
    }
    case 2:
        (void)shiftDataLeft(samples.data(), type, count, in.take<std::uint8_t>());
        break;
    case 3:
        (void)shiftDataRight(samples.data(), type, count, in.take<std::uint8_t>());
        break;
    case 4: {
        // At most 65535 samples, which bounds the allocation; 0 gives an empty destination.
        const std::uint64_t destinationCount = in.take<std::uint16_t>();
        samples.assign(in.data, in.data + in.size);
        const std::uint64_t sourceCount = sampleSize ? samples.size() / sampleSize : 0;
        std::vector<std::uint8_t> destination(destinationCount * sampleSize);
        (void)resampleData(type, samples.data(), sourceCount, destination.data(), destinationCount);
        break;
    }
    case 5: {
        const std::uint64_t first = in.take<std::uint8_t>();
        const std::uint64_t stride = in.take<std::uint8_t>();
        const std::uint64_t elementSize = in.take<std::uint8_t>() % 9;
        samples.assign(in.data, in.data + in.size);
        // An element size of 0 would divide by zero below.
        if (elementSize == 0)
            break;
        // With 10 elements, start 2 and stride 3, the copies are (10 - 2 - 1) / 3 + 1 = 3, the
        // elements 2, 5 and 8. A start at or past the end gives 0 before the unsigned subtraction
        // can wrap.
        const std::uint64_t elements = samples.size() / elementSize;
        // As many as the source holds at that start and stride.
        const std::uint64_t copies = first >= elements ? 0 : (stride == 0 ? elements : (elements - first - 1) / stride + 1);
        std::vector<std::uint8_t> destination(copies * elementSize);
        (void)copyStrided(samples.data(), first, stride, copies, static_cast<std::uint32_t>(elementSize),
                          destination.data());
        break;
    }
    case 6: {
        // Braces evaluate their items from left to right, so the three takes read the input in a
        // fixed order.
        WordCodes codes{type, in.take<std::uint8_t>() % 17u, in.take<std::int64_t>(), in.take<std::int64_t>()};
        samples.assign(in.data, in.data + in.size);
        // The source is 16-bit words whatever the type is; only the destination depends on the
        // sample size. 7 bytes give 3 words.
        const std::uint64_t words = samples.size() / 2;
        std::vector<std::uint8_t> decoded(words * sampleSize);
        if (!clampBoundsInt(type, codes.low, codes.high) ||
            !decodeWordCodes(samples.data(), codes, decoded.data(), words))
            break;
        // Bounds still in reverse order after the call above admit no code, so the loop does not
        // run for them.
        for (std::uint64_t i = 0; codes.low <= codes.high && i < words; ++i) {
            // Holds a one-byte sample widened to 16 bits; a two-byte sample overwrites it whole.
            std::uint16_t code = decoded[i * sampleSize];
            if (sampleSize == 2)
                std::memcpy(&code, decoded.data() + 2 * i, 2);
            Fuzz::Require(code >= codes.low && code <= codes.high, "decoded codes lie within their bounds");
        }
        break;
    }
    }
    return 0;
}
