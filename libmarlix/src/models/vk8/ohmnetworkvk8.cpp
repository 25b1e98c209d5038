/*
 * Reads a channel's network values from little-endian fields of its calibration record and
 * computes volts from them. OhmNetworkVK8::of fills the network for one sub-range and offset code,
 * and the two functions after it evaluate the same circuit equation in different directions. Their
 * terms must therefore stay consistent with each other.
 */
#include "models/vk8/ohmnetworkvk8.h"

#include <bit>
#include <span>

#include "base/byteorder.h"

namespace Marlix {
namespace {

using Record = std::array<std::uint8_t, kOhmRecordSizeVK8>;

// Linear between two calibration points {code, volts}; one point when both codes coincide.
double interpolate(const Record& record, std::size_t first, std::size_t second, std::uint16_t code) {
    // A point holds its code in bytes 0 and 1 and its volts in bytes 4 to 7.
    const double c1 = readLE16(std::span(record).subspan(first, 2));
    const double c2 = readLE16(std::span(record).subspan(second, 2));
    const double v1 = ohmRecordFloatVK8(record, first + 4);
    const double v2 = ohmRecordFloatVK8(record, second + 4);
    if (c1 == c2)
        return v1;
    // Points 1000 at 1 V and 3000 at 2 V give 1.25 V for code 1500; codes beyond either point
    // extend the same line.
    return v1 + (code - c1) * (v2 - v1) / (c2 - c1);
}

}  // namespace

float ohmRecordFloatVK8(const Record& record, std::size_t at) {
    // The offset must not exceed 64, since subspan does not check its bounds.
    return std::bit_cast<float>(readLE32(std::span(record).subspan(at, 4)));
}

OhmNetworkVK8 OhmNetworkVK8::of(const Record& record, std::uint32_t subRange, std::uint16_t offsetCode) {
    OhmNetworkVK8 n;
    n.b = ohmRecordFloatVK8(record, 0);
    n.d = ohmRecordFloatVK8(record, subRange != 0 ? 8 : 4);
    n.c = ohmRecordFloatVK8(record, 32);
    n.i = ohmRecordFloatVK8(record, subRange != 0 ? 40 : 36);
    n.k = ohmRecordFloatVK8(record, 44);
    n.n = interpolate(record, 12, 20, offsetCode);
    n.j = interpolate(record, 48, 56, offsetCode);
    return n;
}

// Gives the n, with j taken as equal to it, at which r ohms put exactly vr volts on the input.
double ohmOffsetVoltsVK8(const OhmNetworkVK8& w, double r, double vr, bool safeGround) {
    const double b = w.b, d = w.d, c = w.c, i = w.i, k = w.k;
    if (safeGround)
        return vr * (b * k + r * b + d * b + d * k + r * d) / (b * r);
    return vr * (c * r * c + d * r * c + r * i * c + r * d * i + c * d * b + i * d * b + c * i * c + d * i * c) /
           (r * (b * c + b * i + c * c + d * c));
}

double ohmLevelFractionVK8(const OhmNetworkVK8& w, double fraction, double r, double vr, bool safeGround) {
    const double b = w.b, d = w.d, c = w.c, i = w.i, k = w.k, n = w.n, j = w.j;
    const double t = fraction * r;
    const double volts =
        safeGround ? t * b * n / (d * b + t * b + d * k + b * k + d * t)
                   : t * (i * b * n + n * c * b + c * c * j + d * c * j) /
                         (c * c * t + d * c * t + c * t * i + d * t * i + d * c * b + i * d * b + i * c * c + d * c * i);
    // 0 V maps to 0.5 and vr to 1, so a fraction of 0 gives 0.5.
    return volts / vr * 0.5 + 0.5;
}

}  // namespace Marlix
