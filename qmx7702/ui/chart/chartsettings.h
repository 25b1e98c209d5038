#pragma once
// The main window's chart settings, in section "Main" of the settings file.
#include <array>
#include <cstdint>

#include "ui/chart/chartcolors.h"

class TIniFile;

extern std::uint8_t ChartBackground;  // colour scheme: 0 black, 1 white
extern TColor MeasurementCurveColor;
extern std::array<TColor, 10> AnalysisCurveColors;  // [curve - 1]
extern std::uint8_t ScreenshotType;                 // 0 bitmap, 1 metafile (SVG here)

// The colour defaults follow the scheme just read. A scheme outside 0..1 is held to that range,
// since it indexes the colour tables.
void LoadChartSettings(const TIniFile& ini);
// Sets the keys in the ini object; the caller writes the file. False when a key cannot be set.
bool SaveChartSettings(TIniFile& ini);
