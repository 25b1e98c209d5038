#pragma once
// Period waveform codes of a sine or cosine, level by level exactly the codes of
// periodWaveformCode(std::sin(angle)) or of std::cos, at a fraction of their cost. Every
// kAnchorSpacing levels the sine and cosine are evaluated exactly; the levels between take them
// rotated by a table of the step's multiples, corrected to first order for the level's own rounded
// angle. A level whose value lies near a code's rounding boundary is evaluated exactly.
//
// Error budget of such a value against the exact one, for angles within kMaxAngle: the table
// gains less than 1e-15 per multiple (rounding of the complex product and of the step's sine and
// cosine), 2.6e-13 over kAnchorSpacing; the rotation of the anchor adds 1e-15, the correction
// kMaxDrift^2 / 2 = 5e-15 and the rounded phase sum 6e-15; the library's sine and cosine err by
// less than an ulp. That is under 3e-13, or 1e-8 codes, far inside kCodeMargin.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "models/periodwaveforms.h"

namespace Marlix {

enum class SinusoidPart { Sine, Cosine };

namespace SinusoidCodes {

inline constexpr std::size_t kAnchorSpacing = 256;
// A level whose angle strays further from the rotation's (a new part of a piecewise angle, a
// wrap of the period) starts anew with an exact evaluation.
inline constexpr double kMaxDrift = 1e-7;
inline constexpr double kMaxAngle = 16.0;
// In codes: 1e-6 on either side of each rounding boundary is left to the exact evaluation.
inline constexpr double kCodeMargin = 1e-6;

// std::sin or std::cos of the angle. Out of line, so that the compiler cannot merge it with the
// anchor's sine and cosine of the same angle into one sincos call, which need not agree with sin
// and cos to the last bit.
double exactSinusoid(SinusoidPart part, double angle);

// Offset that makes every scaled value positive, so that truncating rounds down.
inline constexpr double kPositiveOffset = 65536.0;

inline std::uint16_t codeOf(SinusoidPart part, double angle, double carried) {
    if (std::abs(carried) <= 2.0) {
        // Half a code up, the nearest code is the whole part; clear of the halves, where alone
        // lround's rule matters, that is lround's code.
        const double shifted = kPeriodCodeScale * carried + (kPositiveOffset + 0.5);
        const auto whole = static_cast<long>(shifted);
        const double fraction = shifted - static_cast<double>(whole);
        if (fraction > kCodeMargin && fraction < 1.0 - kCodeMargin) {
            return periodCodeOfSteps(whole - static_cast<long>(kPositiveOffset));
        }
    }
    return periodWaveformCode(exactSinusoid(part, angle));
}

// cos and sin of m × step for m below count (at most kAnchorSpacing).
class StepRotations {
  public:
    explicit StepRotations(std::size_t count) : count_(count) {}
    double step() const { return step_; }
    // Whether the table's step serves for a new one: it strays by far less than kMaxDrift over the
    // table. Never before the first build.
    bool serves(double step) const {
        return std::abs(step - step_) * static_cast<double>(kAnchorSpacing) <= kMaxDrift / 4.0;
    }
    void build(double step) {
        step_ = step;
        const double stepCos = std::cos(step);
        const double stepSin = std::sin(step);
        cos_[0] = 1.0;
        sin_[0] = 0.0;
        for (std::size_t m = 1; m < count_; ++m) {
            cos_[m] = cos_[m - 1] * stepCos - sin_[m - 1] * stepSin;
            sin_[m] = sin_[m - 1] * stepCos + cos_[m - 1] * stepSin;
        }
    }
    double cos(std::size_t m) const { return cos_[m]; }
    double sin(std::size_t m) const { return sin_[m]; }

  private:
    std::size_t count_;
    double step_ = std::numeric_limits<double>::quiet_NaN();
    std::array<double, kAnchorSpacing> cos_{};
    std::array<double, kAnchorSpacing> sin_{};
};

}  // namespace SinusoidCodes

// Level i gets the code of sin or cos of angleOf(i). angleOf must give the very angle the exact
// evaluation would take; it may be piecewise linear in i, with any jumps.
template <typename AngleOf>
void fillSinusoidCodes(std::span<std::uint16_t> out, SinusoidPart part, AngleOf angleOf) {
    const std::size_t n = out.size();
    SinusoidCodes::StepRotations rotations(std::min(n, SinusoidCodes::kAnchorSpacing));
    std::size_t first = 0;
    while (first < n) {
        const double anchor = angleOf(first);
        const double anchorCos = std::cos(anchor);
        const double anchorSin = std::sin(anchor);
        out[first] = SinusoidCodes::codeOf(part, anchor, part == SinusoidPart::Sine ? anchorSin : anchorCos);
        const std::size_t end = std::abs(anchor) <= SinusoidCodes::kMaxAngle
                                    ? std::min(n, first + SinusoidCodes::kAnchorSpacing)
                                    : first + 1;
        if (end > first + 1) {
            const double step = angleOf(first + 1) - anchor;
            if (!rotations.serves(step)) {
                rotations.build(step);
            }
        }
        std::size_t i = first + 1;
        for (; i < end; ++i) {
            const std::size_t m = i - first;
            const double angle = angleOf(i);
            const double drift = angle - (anchor + static_cast<double>(m) * rotations.step());
            if (!(std::abs(drift) <= SinusoidCodes::kMaxDrift &&
                  std::abs(angle) <= SinusoidCodes::kMaxAngle)) {
                break;
            }
            const double c = anchorCos * rotations.cos(m) - anchorSin * rotations.sin(m);
            const double s = anchorSin * rotations.cos(m) + anchorCos * rotations.sin(m);
            out[i] = SinusoidCodes::codeOf(part, angle,
                                           part == SinusoidPart::Sine ? s + c * drift : c - s * drift);
        }
        first = i;
    }
}

}  // namespace Marlix
