/*
 * Checks how a scan of raw samples decides whether to step to a larger range (1), a smaller one
 * (-1) or stay (0). Samples are described as fractions of the range's span, turned into bytes for
 * one raw type by samplesAt, and passed with the range's settings to autoRangeStep. The same
 * situations therefore run over integer codes and floating-point volts alike. Further tests pin
 * the exact 16-bit thresholds, the raw types that give no step, and the rule that steps of
 * consecutive pieces join to the step of the whole record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/autorange.h"

using Marlix::AutoRangeInput;
using Marlix::autoRangeStep;
using Marlix::joinAutoRangeSteps;

namespace {

// Samples of one raw type placed at fractions of the span from the range minimum to its maximum.
struct Domain {
    std::uint32_t rawType;
    std::uint64_t rawMin;
    std::uint64_t rawMax;
};

// The first minimum is -32768 sign-extended to 64 bits. Types 10 and 11 carry zero limits because
// samplesAt writes their samples as volts, not as codes.
const Domain kDomains[] = {
    {3, 0xFFFFFFFFFFFF8000, 0x7FFF},
    {6, 0, 0xFF},
    {7, 0, 0xFFFF},
    {10, 0, 0},
    {11, 0, 0},
};

// Upper end of the range in volts: bipolar cases span -2 to 2, unipolar ones 0 to 2.
constexpr double kRange = 2.0;

// Copies through memcpy, so the value lands in host byte order and the byte buffer needs no
// particular alignment for T.
template <class T>
void append(std::vector<std::uint8_t>& bytes, T value) {
    const auto at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

std::vector<std::uint8_t> samplesAt(const Domain& d, bool bipolar, const std::vector<double>& fractions) {
    std::vector<std::uint8_t> bytes;
    const double minimum = bipolar ? -kRange : 0.0;
    for (const double q : fractions) {
        const double volts = minimum + q * (kRange - minimum);
        switch (d.rawType) {
            case 3:
                append(bytes, static_cast<std::int16_t>(-32768 + std::lround(q * 65535)));
                break;
            case 6:
                append(bytes, static_cast<std::uint8_t>(std::lround(q * 255)));
                break;
            case 7:
                append(bytes, static_cast<std::uint16_t>(std::lround(q * 65535)));
                break;
            case 10:
                append(bytes, static_cast<float>(volts));
                break;
            default:
                append(bytes, volts);
                break;
        }
    }
    return bytes;
}

// Where the present range stands among its neighbours: index runs from 0, the smallest, to last,
// the largest.
struct Situation {
    const char* name;
    bool bipolar;
    std::uint32_t index;
    std::uint32_t last;
    // Lowest index the trigger allows. With index and required both 2 a step down is refused,
    // while a step up still goes through.
    std::uint32_t required;
    // Size of the next smaller range relative to the present one: 0.4 on 2 V means 0.8 V. It is 0
    // where no smaller range exists.
    double lowerRatio;
};

struct Case {
    Situation situation;
    std::vector<double> fractions;
    int step;
    bool onEdge = false;  // a float sample cannot sit on a double threshold
};

// The range limits must match those samplesAt uses for its volts, hence the same kRange and the
// same choice of minimum.
int stepFor(const Domain& d, const Situation& s, const std::vector<double>& fractions) {
    AutoRangeInput input;
    input.rawType = d.rawType;
    input.rawMin = d.rawMin;
    input.rawMax = d.rawMax;
    input.rangeMin = s.bipolar ? -kRange : 0.0;
    input.rangeValue = kRange;
    input.bipolar = s.bipolar;
    input.index = s.index;
    input.last = s.last;
    input.required = s.required;
    input.lowerRatio = s.lowerRatio;
    const std::vector<std::uint8_t> bytes = samplesAt(d, s.bipolar, fractions);
    return autoRangeStep(input, bytes.data(), fractions.size());
}

// The band edges of m/g = 0.4 (bipolar) and 0.1 (unipolar), as the thresholds compute them.
const double kLowEdge = 0.5 - 0.4 * 0.4;
// On the 2 V bipolar range 0.66 is 0.64 V, which lies 90% of the way across the smaller range of
// -0.8 to 0.8 V.
const double kHighEdge = 0.5 + 0.4 * 0.4;
// 0.09 of 2 V is 0.18 V, or 90% of a smaller range that ends at 0.2 V.
const double kUnipolarEdge = 0.9 * 0.1;

// One sample at or beyond an outer threshold is enough to step up, but a step down needs every
// sample inside the smaller range's band. The band includes its edges, except on the largest
// range, where a sample on the edge keeps the range.
TEST(AutoRange, StepsPerRawTypeAndSituation) {
    const Situation middle{"bipolar middle", true, 2, 4, 0, 0.4};
    const Situation largest{"bipolar largest", true, 4, 4, 0, 0.4};
    const Situation smallest{"bipolar smallest", true, 0, 4, 0, 0.0};
    const Situation held{"bipolar held by the trigger", true, 2, 4, 2, 0.4};
    const Situation heldLargest{"largest held by the trigger", true, 4, 4, 4, 0.4};
    const Situation uniMiddle{"unipolar middle", false, 1, 2, 0, 0.1};
    const Situation uniLargest{"unipolar largest", false, 2, 2, 0, 0.1};
    const Case cases[] = {
        {middle, {0.5, 0.96, 0.5}, 1},
        {middle, {0.5, 0.04}, 1},
        {middle, {0.7, 0.96}, 1},  // a sample outside the band does not end the scan
        {middle, {0.35, 0.5, 0.65}, -1},
        {middle, {kLowEdge, kHighEdge}, -1, true},
        {middle, {0.5, 0.70}, 0},
        {middle, {0.30, 0.5}, 0},
        {largest, {0.99, 0.01}, 0},
        {largest, {0.4, 0.6}, -1},
        {largest, {kLowEdge, 0.5}, 0, true},  // strictly inside on the largest range
        {largest, {0.5, kHighEdge}, 0, true},
        {smallest, {0.5}, 0},
        {smallest, {0.99}, 1},
        {held, {0.5}, 0},
        {held, {0.96}, 1},
        {heldLargest, {0.99}, 0},
        {heldLargest, {0.5}, 0},
        {uniMiddle, {0.96}, 1},
        {uniMiddle, {0.0, kUnipolarEdge}, -1, true},
        {uniMiddle, {0.0, 0.2}, 0},
        {uniMiddle, {0.01}, -1},  // no lower threshold on a unipolar range
        {uniLargest, {0.99}, 0},
        {uniLargest, {0.0, 0.05}, -1},
        {uniLargest, {0.0, kUnipolarEdge}, 0, true},
    };
    for (const Domain& d : kDomains) {
        for (const Case& c : cases) {
            if (c.onEdge && d.rawType == 10) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "raw type " << d.rawType << ", " << c.situation.name);
            // Several cases share a situation name, so the fractions are needed to tell which one
            // failed.
            std::string fractions;
            for (const double q : c.fractions) {
                fractions += std::to_string(q) + " ";
            }
            EXPECT_EQ(stepFor(d, c.situation, c.fractions), c.step) << "samples at " << fractions;
        }
    }
}

TEST(AutoRange, SignedSixteenBitUpThresholdIsCode29490) {
    // -32768 + lround(0.95 x 65535), whether or not the hardware sign-extends the minimum.
    for (const std::uint64_t rawMin : {std::uint64_t{0xFFFFFFFFFFFF8000}, std::uint64_t{0x8000}}) {
        SCOPED_TRACE(rawMin);
        AutoRangeInput input;
        input.rawType = 3;
        input.rawMin = rawMin;
        input.rawMax = 0x7FFF;
        input.index = 2;
        input.last = 4;
        // The first sample is the mid-range code 0, which cannot cause a step up, so the second
        // one decides. Both thresholds are inclusive: the code itself steps, its neighbour towards
        // zero does not.
        const auto step = [&](std::int16_t code) {
            const std::int16_t samples[] = {0, code};
            return autoRangeStep(input, samples, 2);
        };
        EXPECT_EQ(step(29490), 1);
        EXPECT_EQ(step(29489), 0);
        // -32768 + lround(0.050000000000000044 x 65535)
        EXPECT_EQ(step(-29491), 1);
        EXPECT_EQ(step(-29490), 0);
    }
}

// Index 2 of 4 leaves room both ways, so a 0 comes from the type and not from the ends of the
// list. Together with kDomains these types cover 1 to 12.
TEST(AutoRange, OtherRawTypesNeverStep) {
    AutoRangeInput input;
    input.index = 2;
    input.last = 4;
    input.lowerRatio = 0.4;
    // Eight bytes for a count of one, so even a sample eight bytes wide would lie within the
    // array.
    const std::uint32_t samples[] = {0xFFFFFFFF, 0};
    for (const std::uint32_t type : {1u, 2u, 4u, 5u, 8u, 9u, 12u}) {
        input.rawType = type;
        EXPECT_EQ(autoRangeStep(input, samples, 1), 0) << type;
    }
}

// A fetch scans its record in pieces; joined, their steps must be the whole record's, wherever the
// cuts fall and whichever sample decides.
TEST(AutoRange, PiecesJoinToTheStepOfTheWholeRecord) {
    const Situation situations[] = {
        {"bipolar middle", true, 2, 4, 0, 0.4},      {"bipolar largest", true, 4, 4, 0, 0.4},
        {"bipolar smallest", true, 0, 4, 0, 0.0},    {"unipolar middle", false, 1, 2, 0, 0.1},
        {"unipolar largest", false, 2, 2, 0, 0.1},
    };
    // Mostly inside the band a smaller range takes, now and then near an edge or beyond.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> inside(0.38, 0.62);
    std::uniform_real_distribution<double> anywhere(0.0, 1.0);
    std::uniform_int_distribution<int> odds(0, 400);
    for (const Domain& d : kDomains) {
        // Bytes per sample, needed to find where a piece starts; it must agree with what samplesAt
        // appends for the type.
        const std::size_t size = d.rawType == 3 || d.rawType == 7 ? 2 : d.rawType == 6 ? 1 : d.rawType == 10 ? 4 : 8;
        for (const Situation& s : situations) {
            for (int round = 0; round < 40; ++round) {
                std::vector<double> fractions(1 + random() % 300);
                for (double& q : fractions) {
                    // About one sample in 401 is drawn from the full span, so many records stay
                    // within the band and others are decided by a single sample.
                    q = odds(random) == 0 ? anywhere(random) : inside(random);
                }
                if (!s.bipolar) {
                    for (double& q : fractions) {
                        // Moves the fractions under the unipolar edge of 0.09: 0.38 becomes 0.006
                        // and 0.62 becomes 0.054. Anything below 0.35 would turn negative and is
                        // held at 0; the top, 0.13, is past the edge but far from a step up.
                        q = q * 0.2 - 0.07 < 0 ? 0.0 : q * 0.2 - 0.07;
                    }
                }
                AutoRangeInput input;
                input.rawType = d.rawType;
                input.rawMin = d.rawMin;
                input.rawMax = d.rawMax;
                input.rangeMin = s.bipolar ? -kRange : 0.0;
                input.rangeValue = kRange;
                input.bipolar = s.bipolar;
                input.index = s.index;
                input.last = s.last;
                input.required = s.required;
                input.lowerRatio = s.lowerRatio;
                const std::vector<std::uint8_t> bytes = samplesAt(d, s.bipolar, fractions);
                const int whole = autoRangeStep(input, bytes.data(), fractions.size());
                // Starts at -1 because joining it must leave the other step as it is; starting at
                // 0 would hide a record whose pieces all step down.
                int joined = -1;
                for (std::size_t at = 0; at < fractions.size();) {
                    // Cut to what remains, so the last piece ends exactly at the end of the
                    // record.
                    const std::size_t count = std::min<std::size_t>(1 + random() % 40, fractions.size() - at);
                    joined = joinAutoRangeSteps(joined, autoRangeStep(input, bytes.data() + at * size, count));
                    at += count;
                }
                ASSERT_EQ(joined, whole) << "raw type " << d.rawType << ", " << s.name << ", round " << round;
            }
        }
    }
}

}  // namespace
