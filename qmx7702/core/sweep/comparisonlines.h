#pragma once
// The comparison of a measured response with its reference as the sweep tool prints it: a line
// per point, then the summary.
//   point=108 f_hz=10341.84 gain_db=-4.139 ref_db=-4.139 phase_deg=-21.81 ref_deg=-21.81 u1_v=4.6185 ref_u1_v=4.6185
//   compare points=200 max_dgain_db=0.000 max_dphase_deg=0.00 max_du1_pct=0.00 peak_point=108
//           ref_peak_point=108 f0_hz=10064.2 ref_f0_hz=10065.8 verdict=PASS      (one line)
// A crossing that was not found reads "none".
#include <cstdint>
#include <string>

#include "core/document/datapoint.h"
#include "core/sweep/responsecomparison.h"

std::string ComparisonPointLine(std::int32_t index, const TData& measured, const TData& reference);
std::string ComparisonSummaryLine(const TResponseComparison& comparison);
