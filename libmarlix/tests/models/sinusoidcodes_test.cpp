/*
 * Checks that the fast fills of sinusoid codes give the same 16-bit codes as one library sine or
 * cosine per level. Each test states the angle of a level as a function, lets evaluatedCodes build
 * the plain result from it, and compares that with the output of the VK7 synthesis, the two-part
 * cosine or the general fill. The comparison is exact, with no tolerance, so a change to the fast
 * path may not move even one code. Lengths, shapes and angle sequences are chosen where a shortcut
 * from one level to the next would most easily go wrong.
 */
#include "models/sinusoidcodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "hardware/generatorinfo.h"
#include "hardware/generatorsettings.h"
#include "models/periodwaveforms.h"
#include "models/vk7/waveformvk7.h"

namespace Marlix::Testing::sinusoidcodes {

constexpr double kPi = std::numbers::pi;

using AngleOf = std::function<double(std::uint64_t)>;

// The plain fill: one library sine or cosine per level.
std::vector<std::uint16_t> evaluatedCodes(std::uint64_t n, SinusoidPart part, const AngleOf& angleOf) {
    std::vector<std::uint16_t> codes(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const double angle = angleOf(i);
        // Every level is computed from its own angle, so no error can build up along the period.
        codes[i] = periodWaveformCode(part == SinusoidPart::Sine ? std::sin(angle) : std::cos(angle));
    }
    return codes;
}

// The first level whose code differs, or n.
std::uint64_t firstDifference(const std::vector<std::uint16_t>& fast,
                              const std::vector<std::uint16_t>& plain) {
    std::uint64_t i = 0;
    while (i < fast.size() && i < plain.size() && fast[i] == plain[i]) {
        ++i;
    }
    return i;
}

void expectSameCodes(const std::vector<std::uint16_t>& fast, const std::vector<std::uint16_t>& plain) {
    // Equal sizes are needed before plain may be read at an index found in fast. Only the first
    // difference is reported, as a wrong fill could differ at thousands of levels.
    ASSERT_EQ(fast.size(), plain.size());
    const std::uint64_t at = firstDifference(fast, plain);
    if (at < fast.size()) {
        ADD_FAILURE() << "level " << at << " of " << fast.size() << ": " << fast[at] << " instead of "
                      << plain[at];
    }
}

// Every length up to allUpTo, then the long ones: powers of two, primes, multiples of 12 (where the
// sine hits codes of exactly one half), the longest the VK7 takes.
std::vector<std::uint64_t> periodLengths(std::uint64_t allUpTo,
                                         std::initializer_list<std::uint64_t> longOnes) {
    std::vector<std::uint64_t> lengths;
    // Length 1 is included; 0 is not.
    for (std::uint64_t n = 1; n <= allUpTo; ++n) {
        lengths.push_back(n);
    }
    lengths.insert(lengths.end(), longOnes);
    return lengths;
}

TEST(SinusoidCodes, VK7SineMatchesTheLevelByLevelSineForEveryLength) {
    GeneratorSettings settings;
    settings.signalType = static_cast<std::int32_t>(kSignalTypeSine);
    settings.symmetry = 0.5;
    for (std::uint64_t n : periodLengths(2048, {4096, 4099, 10000, 12288, 65521, 99991, 100008, 131071,
                                                196608, 262139, 262140, 262144})) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        // Up to 7 levels the period holds the cosine, so that its peaks are sampled.
        const SinusoidPart part = n <= 7 ? SinusoidPart::Cosine : SinusoidPart::Sine;
        // The cosine matters most for the shortest periods: with n = 2 it gives 1 and -1, where
        // the sine would be about zero at both levels.
        const auto plain = evaluatedCodes(n, part, [n](std::uint64_t i) {
            return 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        });
        expectSameCodes(synthesizeWaveformVK7(settings, n, {}), plain);
    }
}

// The angle of the two-part cosine, as the plain fill took it.
AngleOf twoPartAngle(std::uint64_t n, double symmetry, double phi) {
    // The cosine falls over the first u of the period, with the angle going from 0 to pi, and
    // rises over the rest, from pi to 2 pi.
    const double u = 1.0 - symmetry;
    // At the extremes one part has no width. Its slope is set to 0 to avoid dividing by zero and
    // is never used, since x < u fails throughout for u = 0 and holds throughout for u = 1.
    const double falling = u == 0.0 ? 0.0 : kPi / u;
    const double rising = symmetry == 0.0 ? 0.0 : kPi / symmetry;
    return [=](std::uint64_t i) {
        const double shifted = static_cast<double>(i) / static_cast<double>(n) + phi;
        // Wraps the shifted position back into the period. With symmetry 0.25 and phi 0.875, level
        // 0 has x = 0.875 and u = 0.75, so the angle is 1.5 pi: the cosine starts at zero and
        // rises, as a sine does.
        const double x = shifted - std::trunc(shifted);
        // The order of these operations counts: a rearranged form can round differently in the
        // last bit and so move a code that lies close to one half.
        return x < u ? x * falling : x * rising + kPi - u * rising;
    };
}

TEST(SinusoidCodes, TwoPartCosineMatchesTheLevelByLevelCosine) {
    // The generators' asymmetric sines start at 1 - symmetry / 2, short periods at 0; the symmetric
    // shape and the extremes take the same path.
    const struct {
        double symmetry;
        double phi;
    } shapes[] = {
        {0.3, 0.85}, {0.25, 0.875},   {0.75, 0.625},   {1.0 / 3.0, 1.0 - 1.0 / 6.0},
        {0.1, 0.0},  {0.5, 0.75},     {0.5, 0.0},      {0.0, 1.0},
        {1.0, 0.5},  {0.001, 0.9995}, {0.999, 0.5005},
    };
    for (const auto& shape : shapes) {
        for (std::uint64_t n : periodLengths(400, {4099, 12288, 65521})) {
            SCOPED_TRACE(testing::Message()
                         << "symmetry " << shape.symmetry << ", phi " << shape.phi << ", n " << n);
            std::vector<std::uint16_t> fast(n);
            // The fill takes the period length from the size of the vector.
            fillTwoPartCosine(fast, shape.symmetry, shape.phi);
            expectSameCodes(
                fast, evaluatedCodes(n, SinusoidPart::Cosine, twoPartAngle(n, shape.symmetry, shape.phi)));
        }
    }
}

TEST(SinusoidCodes, AnglesThatJumpOrGrowLargeAreStillExact) {
    const struct {
        const char* what;
        AngleOf angleOf;
    } cases[] = {
        {"a jump every 7 levels",
         [](std::uint64_t i) {
             // The angle grows by 0.01 within a group of seven and then leaps, from 0.06 at level
             // 6 to 0.3 at level 7, so a step learned from earlier levels soon stops being right.
             return 0.01 * static_cast<double>(i % 7) + 0.3 * static_cast<double>(i / 7);
         }},
        {"falling", [](std::uint64_t i) { return 3.0 - 1e-3 * static_cast<double>(i); }},
        {"beyond the tracked range", [](std::uint64_t i) { return 15.99 + 1e-5 * static_cast<double>(i); }},
        {"far out", [](std::uint64_t i) { return 1e6 + 0.25 * static_cast<double>(i); }},
        {"not a number now and then",
         [](std::uint64_t i) {
             // Ten of the 3000 levels have no valid angle, the last level among them. Both fills
             // must give the same code there, and the fast one must be exact again at the level
             // that follows.
             return i % 300 == 299 ? std::numeric_limits<double>::quiet_NaN() : 1e-4 * static_cast<double>(i);
         }},
        {"a step that changes slowly", [](std::uint64_t i) { return 1e-9 * static_cast<double>(i * i); }},
    };
    // The other sequences fall, cross 16 about a third of the way in, lie near a million, or have
    // a step that grows with each level. Each runs as sine and as cosine, since the two reach
    // their peaks and zeros at different levels.
    for (const auto& c : cases) {
        for (SinusoidPart part : {SinusoidPart::Sine, SinusoidPart::Cosine}) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (part == SinusoidPart::Sine ? ", sine" : ", cosine"));
            std::vector<std::uint16_t> fast(3000);
            fillSinusoidCodes(fast, part, c.angleOf);
            expectSameCodes(fast, evaluatedCodes(fast.size(), part, c.angleOf));
        }
    }
}

}  // namespace Marlix::Testing::sinusoidcodes
