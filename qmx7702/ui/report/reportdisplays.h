#pragma once
// The five displays a report draws, in the order of the analysis page's displays: what each
// plots, its axis title and scale, and the suffix of its image file.
#include <array>
#include <cstdint>

struct TData;

// Reports are drawn on white whatever the screen's charts show.
inline constexpr int kWhiteScheme = 1;

struct TReportDisplay {
    const char* LeftTitle;
    double MinimumSpan;
    const char* Suffix;  // after "MR_<n>" or "AR"
    double Factor;       // admittance is drawn in millisiemens
};

enum TReportDisplayIndex : std::int32_t { rdMagnitude = 0, rdPhase, rdImpedance, rdAdmittance, rdRatio };

inline constexpr std::array<TReportDisplay, 5> ReportDisplays{{
    {"Magnitude [dB]", 10.0, "_M", 1.0},
    {"Phase [\u00B0]", 0.0, "_P", 1.0},
    {"Impedance [Ohm]", 1.0, "_I", 1.0},
    {"Admittance [mS]", 0.1, "_A", 1000.0},
    {"1 / Magnitude (Ratio)", 1.0, "_R", 1.0},
}};

// The point's value on the display, unscaled.
double ReportValue(const TData& point, std::int32_t display);
