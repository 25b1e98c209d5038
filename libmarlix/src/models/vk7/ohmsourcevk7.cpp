/*
 * Works out the source voltage for the level-3 resistance ranges and translates trigger thresholds
 * from ohms to the volts scale. ohmSourceVoltsWantedVK7 gives the ideal voltage, and
 * ohmSourceSettingVK7 the nearest converter code with the voltage that code really yields.
 * ohmDividerVK7 gathers the network's values for any option level, and ohmThresholdVK7 needs only
 * those.
 */
#include "models/vk7/ohmsourcevk7.h"

#include <algorithm>
#include <cmath>

#include "models/vk7/oscilloscopeinfovk7.h"
#include "base/byteorder.h"

namespace Marlix {
namespace {

std::uint16_t u16At(const OhmCalibrationBytesVK7& bytes, std::size_t offset) {
    // The offset is capped at the array's size because subspan must not start beyond the end.
    return readLE16(std::span(bytes).subspan(std::min(offset, bytes.size())));
}

// In the level-3 record the converter's codes and full scale take the places of f3 and f4.
constexpr std::size_t kSourceMinCodeOffset = 12;
constexpr std::size_t kSourceMaxCodeOffset = 14;
constexpr std::size_t kSourceFullScaleIndex = 4;

double rangeVolts(std::uint32_t voltsRange) {
    // The calibration was taken with the ranges in single precision.
    return static_cast<float>(inputRangesVK7().at(voltsRange));
}

}  // namespace

OhmSourceSettingVK7 ohmSourceSettingVK7(const OhmCalibrationBytesVK7& calibration, double volts) {
    const std::uint16_t minCode = u16At(calibration, kSourceMinCodeOffset);
    const std::uint16_t maxCode = u16At(calibration, kSourceMaxCodeOffset);
    const double fullScale = ohmCalibrationFloatVK7(calibration, kSourceFullScaleIndex);
    const double step = fullScale / (maxCode - minCode);
    // Equal codes make the step infinite or NaN, so the division above is harmless and the lowest
    // code with 0 V is returned.
    if (maxCode <= minCode || !std::isfinite(step) || step <= 0.0)
        return {minCode, 0.0};
    double code = minCode + std::round(volts / step);
    if (std::isnan(code))
        code = minCode;
    const auto clamped = static_cast<std::uint16_t>(std::clamp<double>(code, minCode, maxCode));
    // The voltage is recomputed from the rounded code. With codes 1000 to 5000 and a full scale of
    // 4 V, a request for 1.2344 V gives code 2234 and 1.234 V.
    return {clamped, (clamped - minCode) * step};
}

double ohmSourceVoltsWantedVK7(const OhmCalibrationBytesVK7& calibration, double rangeOhms,
                               const OhmRangeMappingVK7& mapping) {
    const double vr = rangeVolts(mapping.voltsRange);
    const double series = ohmCalibrationFloatVK7(calibration, mapping.source);
    const double parallel = ohmCalibrationFloatVK7(calibration, 0);
    // The inverse of the level-3 conversion: it puts the full volts range across a resistor of
    // rangeOhms. With 1 V, 1000 ohms for range and parallel and 500 in series, the source needs 2
    // V.
    return (vr / rangeOhms + vr / parallel) * series + vr;
}

OhmDividerVK7 ohmDividerVK7(std::uint16_t ohmOptionLevel, const OhmCalibrationBytesVK7& calibration,
                            double rangeOhms, const OhmRangeMappingVK7& mapping, double sourceVolts3) {
    const bool level3 = ohmOptionLevel > 2;
    OhmDividerVK7 out;
    out.rangeOhms = rangeOhms;
    out.rangeVolts = rangeVolts(mapping.voltsRange);
    out.sourceVolts = level3 ? sourceVolts3 : ohmCalibrationFloatVK7(calibration, 3);
    out.seriesOhms = ohmCalibrationFloatVK7(calibration, level3 ? mapping.source : mapping.source - 1u);
    out.parallelOhms = ohmCalibrationFloatVK7(calibration, level3 ? 0 : 2);
    return out;
}

std::int64_t ohmThresholdVK7(const OhmDividerVK7& divider, std::int64_t threshold) {
    const double x = std::clamp(static_cast<double>(threshold) / 65535.0, 0.0, 1.0);
    const double rx = x * divider.rangeOhms;
    double v = 0.0;
    // Zero ohms means zero volts, and skipping it avoids dividing by rx.
    if (rx != 0.0) {
        const double rq = 1.0 / (1.0 / rx + 1.0 / divider.parallelOhms);
        v = 0.5 * divider.sourceVolts * rq / (rq + divider.seriesOhms);
    }
    // Zero volts sits at half scale, so threshold 0 gives 32767. With the 2 V example values,
    // threshold 65535 gives rq = 500 and v = 0.5, hence 65535.
    const double t = std::trunc((v / divider.rangeVolts + 0.5) * 65535.0);
    // Wider than a threshold can be, so that the caller's clamp decides; NaN from a broken record
    // reads as the top.
    return std::isnan(t) ? 65535 : static_cast<std::int64_t>(std::clamp(t, -1e9, 1e9));
}

}  // namespace Marlix
