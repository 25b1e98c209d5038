/*
 * Reads and writes two global display settings, each with a default so that a settings file
 * without these keys still gives a usable choice.
 */
#include "ui/chart/displaysettings.h"

#include <string>

#include "core/base/inifile.h"

std::uint8_t MeasurementDisplay = 0;
bool MeasurementDisplayPhase = true;

namespace {
const std::string kDisplaySection = "Main";
}

void LoadDisplaySettings(const TIniFile& ini) {
    const std::int32_t display = ini.ReadInteger(kDisplaySection, "MeasurementDisplayVaried", 0);
    // Checked at 32 bits before narrowing, because 257 cast straight to a byte would pass as 1.
    MeasurementDisplay = display >= 0 && display <= 3 ? static_cast<std::uint8_t>(display) : 0;
    MeasurementDisplayPhase = ini.ReadBool(kDisplaySection, "MeasurementDisplayPhase", true);
}

bool SaveDisplaySettings(TIniFile& ini) {
    return ini.WriteInteger(kDisplaySection, "MeasurementDisplayVaried", MeasurementDisplay) &&
           ini.WriteBool(kDisplaySection, "MeasurementDisplayPhase", MeasurementDisplayPhase);
}
