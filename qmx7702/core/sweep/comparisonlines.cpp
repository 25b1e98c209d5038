/*
 * Formats the comparison as text and returns each line without a line end. The printf formats need
 * arguments of exactly matching type and order, hence the casts of the fixed-width integers to
 * int.
 */
#include "core/sweep/comparisonlines.h"

#include <cstdio>
#include <optional>

namespace {

// The result is cut at 511 characters and still properly ended.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string hertzText(const std::optional<double>& hertz) {
    return hertz ? formatted("%.1f", *hertz) : "none";
}

}  // namespace

std::string ComparisonPointLine(std::int32_t index, const TData& m, const TData& r) {
    return formatted("point=%d f_hz=%.2f gain_db=%.3f ref_db=%.3f phase_deg=%.2f ref_deg=%.2f u1_v=%.4f ref_u1_v=%.4f",
                     static_cast<int>(index), m.Frequency, m.Magnitude, r.Magnitude, m.Phase, r.Phase, m.U1, r.U1);
}

// The crossings are appended as strings because each may be a word instead of a number; the blank
// that ends the format separates them from the peak points.
std::string ComparisonSummaryLine(const TResponseComparison& c) {
    return formatted(
               "compare points=%d max_dgain_db=%.3f max_dphase_deg=%.2f max_du1_pct=%.2f peak_point=%d "
               "ref_peak_point=%d ",
               static_cast<int>(c.Points), c.MaxGainDifference, c.MaxPhaseDifference, c.MaxU1Difference,
               static_cast<int>(c.PeakPoint), static_cast<int>(c.ReferencePeakPoint)) +
           "f0_hz=" + hertzText(c.ZeroCrossing) + " ref_f0_hz=" + hertzText(c.ReferenceZeroCrossing) +
           " verdict=" + (c.Pass ? "PASS" : "FAIL");
}
