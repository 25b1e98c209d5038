#pragma once
// A sine's frequency and amplitude in a record of samples: the frequency from a least-squares line
// through its rising zero crossings (interpolated), the amplitude as the peak of the component at
// that frequency over whole periods. Noise of a few LSB moves neither beyond the tolerances the
// tests use.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <optional>
#include <vector>

#include "periodfit.h"

struct SineFit {
    double amplitude = 0.0;  // peak
    double hertz = 0.0;
};

inline SineFit fitSine(const std::vector<float>& x, double rate) {
    std::vector<double> crossings;
    bool armed = false;
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (x[k] < -0.05f)
            armed = true;
        if (armed && x[k - 1] < 0.0f && x[k] >= 0.0f) {
            crossings.push_back(static_cast<double>(k - 1) + x[k - 1] / (x[k - 1] - x[k]));
            armed = false;
        }
    }
    SineFit fit;
    if (crossings.size() < 3)
        return fit;
    const double period = periodThroughCrossings(crossings);
    fit.hertz = rate / period;
    const auto first = static_cast<std::size_t>(std::ceil(crossings.front()));
    const auto last = static_cast<std::size_t>(std::floor(crossings.back()));
    double re = 0.0, im = 0.0;
    for (std::size_t k = first; k < last; ++k) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(k) / period;
        re += x[k] * std::cos(phase);
        im += x[k] * std::sin(phase);
    }
    fit.amplitude = 2.0 * std::hypot(re, im) / static_cast<double>(last - first);
    return fit;
}

// The sine of least squares over the whole record (amplitude, phase, offset and frequency), its
// frequency searched near fitSine's: every sample counts, not the crossings alone, so that a coarse
// converter's quantisation at the crossings does not move the frequency.
inline SineFit leastSquaresSine(const std::vector<float>& x, double rate) {
    const SineFit start = fitSine(x, rate);
    if (start.hertz <= 0.0)
        return start;
    // The residual and the amplitude of the best sine plus offset at one frequency.
    const auto solve = [&x, rate](double hertz, double& amplitude) {
        double cc = 0, cs = 0, ss = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0, xx = 0;
        const auto n = static_cast<double>(x.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double phase = 2.0 * std::numbers::pi * hertz * static_cast<double>(k) / rate;
            const double c = std::cos(phase);
            const double s = std::sin(phase);
            cc += c * c, cs += c * s, ss += s * s, c1 += c, s1 += s;
            xc += x[k] * c, xs += x[k] * s, x1 += x[k], xx += static_cast<double>(x[k]) * x[k];
        }
        // The normal equations of {cos, sin, 1} by Cramer's rule.
        const double m[3][3] = {{cc, cs, c1}, {cs, ss, s1}, {c1, s1, n}};
        const double r[3] = {xc, xs, x1};
        const auto det = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det(m);
        double solved[3];
        for (int column = 0; column < 3; ++column) {
            double replaced[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    replaced[i][j] = j == column ? r[i] : m[i][j];
            solved[column] = det(replaced) / d;
        }
        amplitude = std::hypot(solved[0], solved[1]);
        return xx - (solved[0] * xc + solved[1] * xs + solved[2] * x1);
    };
    // Golden-section search within 0.1 % of the crossings' frequency.
    constexpr double kGolden = 0.6180339887498949;
    double low = start.hertz * (1.0 - 1e-3);
    double high = start.hertz * (1.0 + 1e-3);
    double amplitude = 0.0;
    for (int i = 0; i < 80 && high - low > 1e-12 * start.hertz; ++i) {
        const double a = high - kGolden * (high - low);
        const double b = low + kGolden * (high - low);
        if (solve(a, amplitude) < solve(b, amplitude))
            high = b;
        else
            low = a;
    }
    SineFit fit;
    fit.hertz = (low + high) / 2.0;
    solve(fit.hertz, fit.amplitude);
    return fit;
}

// The rising crossing of 0 V nearest the sample, interpolated; nothing when there is none.
inline std::optional<double> crossingNear(const std::vector<float>& x, std::size_t sample) {
    std::optional<double> best;
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            const double at = static_cast<double>(k - 1) + x[k - 1] / (x[k - 1] - x[k]);
            if (!best ||
                std::abs(at - static_cast<double>(sample)) < std::abs(*best - static_cast<double>(sample)))
                best = at;
        }
    }
    return best;
}

// The complex amplitude of the sine of a known frequency in a record, x = Re(p e^{j w t}), by least
// squares with an offset.
inline std::complex<double> phasorOf(const std::vector<float>& x, double hertz, double rate) {
    double cc = 0, cs = 0, ss = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
    const auto n = static_cast<double>(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double phase = 2.0 * std::numbers::pi * hertz * static_cast<double>(k) / rate;
        const double c = std::cos(phase);
        const double s = std::sin(phase);
        cc += c * c, cs += c * s, ss += s * s, c1 += c, s1 += s;
        xc += x[k] * c, xs += x[k] * s, x1 += x[k];
    }
    // Eliminates the offset, then solves for the cosine and sine parts.
    const double a11 = cc - c1 * c1 / n, a12 = cs - c1 * s1 / n, a22 = ss - s1 * s1 / n;
    const double b1 = xc - c1 * x1 / n, b2 = xs - s1 * x1 / n;
    const double det = a11 * a22 - a12 * a12;
    return {(b1 * a22 - b2 * a12) / det, -(a11 * b2 - a12 * b1) / det};
}
