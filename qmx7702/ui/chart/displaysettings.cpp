#include "ui/chart/displaysettings.h"

#include <string>

#include "core/base/inifile.h"

std::uint8_t MeasurementDisplay = 0;
bool MeasurementDisplayPhase = true;

namespace {
const std::string section = "Main";
}

void LoadDisplaySettings(const TIniFile& ini) {
    const std::int32_t display = ini.ReadInteger(section, "MeasurementDisplayVaried", 0);
    MeasurementDisplay = display >= 0 && display <= 3 ? static_cast<std::uint8_t>(display) : 0;
    MeasurementDisplayPhase = ini.ReadBool(section, "MeasurementDisplayPhase", true);
}

bool SaveDisplaySettings(TIniFile& ini) {
    return ini.WriteInteger(section, "MeasurementDisplayVaried", MeasurementDisplay) &&
           ini.WriteBool(section, "MeasurementDisplayPhase", MeasurementDisplayPhase);
}
