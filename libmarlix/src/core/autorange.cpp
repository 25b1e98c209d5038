/*
 * Judges one record of raw samples and answers 1 to step the range up, -1 to step down or 0 to
 * stay. The rules that apply are first set as fractions of the range, then converted to thresholds
 * in the units of the samples: codes for integer types, range values for float types. One sample
 * past an up threshold is enough for 1, while -1 needs the whole record inside the down band.
 * Integer records are judged by their extremes, float records sample by sample.
 */
#include "core/autorange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/samplescaling.h"

namespace Marlix {

namespace {

constexpr double kUp = 0.95;
constexpr double kBipolarBand = 0.4;
constexpr double kUnipolarBand = 0.9;

// The table's fractions for one situation; a rule that does not apply is off.
struct Fractions {
    bool up = false;
    double upHigh = kUp;
    bool upLow = false;  // bipolar: also near the range minimum
    bool down = false;
    bool downLow = false;  // unipolar: no lower bound
    double downLowAt = 0.0;
    double downHighAt = 0.0;
    bool downStrict = false;  // on the largest range
};

Fractions fractionsFor(const AutoRangeInput& in) {
    Fractions f;
    f.up = in.index < in.last;
    f.upLow = in.bipolar;
    f.down = in.index > in.required;
    f.downStrict = in.index == in.last;
    if (f.down) {
        if (in.bipolar) {
            f.downLow = true;
            // The band lies around mid-range: a lowerRatio of 0.5 gives 0.3 to 0.7. The unipolar
            // case below has only an upper bound, 0.45 for the same ratio.
            f.downLowAt = 0.5 - kBipolarBand * in.lowerRatio;
            f.downHighAt = 0.5 + kBipolarBand * in.lowerRatio;
        } else {
            f.downHighAt = kUnipolarBand * in.lowerRatio;
        }
    }
    return f;
}

template <class T>
struct Thresholds {
    bool up;
    T upHigh;
    bool upLow;
    T upLowAt;
    bool down;
    bool downLow;
    T downLowAt;
    T downHighAt;
    bool downStrict;

    bool forcesUp(T v) const { return up && (v >= upHigh || (upLow && v <= upLowAt)); }
    // A sample exactly on a bound fits, except on the largest range, where it must lie inside.
    bool fitsDown(T v) const {
        if (downStrict) {
            return (!downLow || v > downLowAt) && v < downHighAt;
        }
        return (!downLow || v >= downLowAt) && v <= downHighAt;
    }
};

template <class T, class Convert>
Thresholds<T> convert(const Fractions& f, Convert at) {
    // The lower up threshold mirrors the upper one, 0.05 against 0.95; it is converted for
    // unipolar input too, but upLow keeps it out of use.
    return Thresholds<T>{f.up,   at(f.upHigh),    f.upLow,         at(1 - kUp), f.down,
                         f.downLow, at(f.downLowAt), at(f.downHighAt), f.downStrict};
}

// Samples of type S compared as T.
template <class S, class T>
int scan(const Thresholds<T>& t, const unsigned char* bytes, std::uint64_t count) {
    bool allDown = t.down;
    for (std::uint64_t i = 0; i < count; ++i) {
        S sample;
        std::memcpy(&sample, bytes + i * sizeof(S), sizeof(S));
        const T v = static_cast<T>(sample);
        if (t.forcesUp(v)) {
            return 1;
        }
        // A NaN fails every comparison, so it never forces a step up but does prevent a step down.
        allDown = allDown && t.fitsDown(v);
        // Stopping early is allowed only when stepping up is ruled out; otherwise a later sample
        // could still force it.
        if (!allDown && !t.up) {
            return 0;
        }
    }
    return allDown ? -1 : 0;
}

// Codes have no NaN, so the thresholds bound intervals and a record's extremes decide for all of its
// samples; the extremes take one pass the compiler vectorises.
template <class T>
int scanExtremes(const Thresholds<T>& t, const unsigned char* bytes, std::uint64_t count) {
    // Starting from the opposite limits lets the first sample set both extremes. The caller has
    // already turned away an empty record, for which they would mean nothing.
    T lowest = std::numeric_limits<T>::max();
    T highest = std::numeric_limits<T>::lowest();
    for (std::uint64_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // Up is tested first, so it wins if the same record would also fit the down band.
    if (t.forcesUp(lowest) || t.forcesUp(highest)) {
        return 1;
    }
    return t.down && t.fitsDown(lowest) && t.fitsDown(highest) ? -1 : 0;
}

// Codes in the sample's width and signedness: the span as a signed 64-bit difference.
template <class T>
int scanIntegers(const AutoRangeInput& in, const Fractions& f, const unsigned char* bytes, std::uint64_t count) {
    const std::int64_t low = Common::rawCodeValue(in.rawType, in.rawMin);
    const std::int64_t span = Common::rawCodeValue(in.rawType, in.rawMax) - low;
    // For 8-bit codes from 0 to 255, 0.95 gives 242.25, rounded to 242, and 0.05 gives 12.75,
    // rounded to 13.
    const auto at = [&](double q) { return static_cast<T>(low + std::lround(q * static_cast<double>(span))); };
    return scanExtremes<T>(convert<T>(f, at), bytes, count);
}

template <class S>
int scanFloats(const AutoRangeInput& in, const Fractions& f, const unsigned char* bytes, std::uint64_t count) {
    // Thresholds stay in double even for float samples, which are widened before comparing. A
    // range from -1 to 1 puts the up thresholds at about 0.9 and -0.9.
    const auto at = [&](double q) { return in.rangeMin + q * (in.rangeValue - in.rangeMin); };
    return scan<S>(convert<double>(f, at), bytes, count);
}

}  // namespace

int autoRangeStep(const AutoRangeInput& input, const void* samples, std::uint64_t count) {
    const Fractions f = fractionsFor(input);
    // With neither direction open, the answer is 0 whatever the samples hold, so they are not
    // read.
    if ((!f.up && !f.down) || samples == nullptr || count == 0) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(samples);
    switch (input.rawType) {
        case Common::kRawTypeInt16:
            return scanIntegers<std::int16_t>(input, f, bytes, count);
        case Common::kRawTypeUInt8:
            return scanIntegers<std::uint8_t>(input, f, bytes, count);
        case Common::kRawTypeUInt16:
            return scanIntegers<std::uint16_t>(input, f, bytes, count);
        case Common::kRawTypeFloat:
            return scanFloats<float>(input, f, bytes, count);
        case Common::kRawTypeDouble:
            return scanFloats<double>(input, f, bytes, count);
        default:
            return 0;
    }
}

}  // namespace Marlix
