/*
 * Keeps the chart settings in global variables and moves them between memory and one section of
 * the ini file. LoadChartSettings fills in absent colours from the defaults of the scheme it has
 * just read, and SaveChartSettings writes the same keys back.
 */
#include "ui/chart/chartsettings.h"

#include <string>

#include "core/base/inifile.h"

std::uint8_t ChartBackground = 0;
TColor MeasurementCurveColor = DefaultCurveColors[0][0];
std::array<TColor, 10> AnalysisCurveColors = DefaultCurveColors[0];
std::uint8_t ScreenshotType = 0;

namespace {

const std::string section = "Main";

// Keys count from 1: index 0 gives "CurveColorForAnalysis1", index 9 "CurveColorForAnalysis10".
std::string analysisKey(std::size_t index) {
    return "CurveColorForAnalysis" + std::to_string(index + 1);
}

// Colours are kept as signed 32-bit integers in the file.
TColor readColor(const TIniFile& ini, const std::string& key, TColor defaultValue) {
    return static_cast<TColor>(ini.ReadInteger(section, key, static_cast<std::int32_t>(defaultValue)));
}

bool writeColor(TIniFile& ini, const std::string& key, TColor colour) {
    return ini.WriteInteger(section, key, static_cast<std::int32_t>(colour));
}

}  // namespace

void LoadChartSettings(const TIniFile& ini) {
    // Read first, because it picks the row of default colours for the keys below. A value above 0
    // counts as 1 and the rest as 0: 5 becomes 1, -3 becomes 0.
    const std::int32_t scheme = ini.ReadInteger(section, "ChartBackgroundColor", 0);
    ChartBackground = scheme <= 0 ? 0 : 1;
    const auto& defaults = DefaultCurveColors[ChartBackground];
    MeasurementCurveColor = readColor(ini, "CurveColorForMeasurement", defaults[0]);
    for (std::size_t i = 0; i < AnalysisCurveColors.size(); ++i)
        AnalysisCurveColors[i] = readColor(ini, analysisKey(i), defaults[i]);
    ScreenshotType = static_cast<std::uint8_t>(ini.ReadInteger(section, "ScreenshotType", 0));
}

// Stops at the first failed write and returns false; the values before it have already gone to
// ini.
bool SaveChartSettings(TIniFile& ini) {
    if (!ini.WriteInteger(section, "ChartBackgroundColor", ChartBackground) ||
        !writeColor(ini, "CurveColorForMeasurement", MeasurementCurveColor))
        return false;
    for (std::size_t i = 0; i < AnalysisCurveColors.size(); ++i) {
        if (!writeColor(ini, analysisKey(i), AnalysisCurveColors[i]))
            return false;
    }
    return ini.WriteInteger(section, "ScreenshotType", ScreenshotType);
}
