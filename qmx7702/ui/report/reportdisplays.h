#pragma once
// The five displays a report draws, in the order of the analysis page's displays: what each
// plots, its axis title and scale, and the suffix of its image file.
#include <array>
#include <cstdint>
#include <string>

#include "core/base/messages.h"

struct TData;

// Reports are drawn on white whatever the screen's charts show.
inline constexpr int kWhiteScheme = 1;

struct TReportDisplay {
    const std::string* LeftTitle;  // read when drawn: the language file replaces it at start
    double MinimumSpan;
    const char* Suffix;  // after "MR_<n>" or "AR"
    double Factor;       // admittance is drawn in millisiemens
};

enum TReportDisplayIndex : std::int32_t { rdMagnitude = 0, rdPhase, rdImpedance, rdAdmittance, rdRatio };

inline constexpr std::array<TReportDisplay, 5> ReportDisplays{{
    {&StrAxisMagnitude, 10.0, "_M", 1.0},
    {&StrAxisPhase, 0.0, "_P", 1.0},
    {&StrAxisImpedance, 1.0, "_I", 1.0},
    {&StrAxisAdmittance, 0.1, "_A", 1000.0},
    {&StrAxisRatio, 1.0, "_R", 1.0},
}};

// The point's value on the display, unscaled.
double ReportValue(const TData& point, std::int32_t display);
