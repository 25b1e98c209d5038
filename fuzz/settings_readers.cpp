// The typed readers of the settings file above the ini layer: the access codes of section "System"
// and the measurement displays of section "Main". A code is the key's text, or the installed code
// when the key is missing; a display read is one of the four charts.
#include <string>

#include "core/base/accesscodes.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "support/fuzzsupport.h"
#include "ui/chart/displaysettings.h"

namespace {

void checkCode(const TIniFile& ini, const std::string& read, const char* key, const char* installed) {
    Fuzz::Require(read == ini.ReadString("System", key, installed), "a code is the key's text or the installed one");
    Fuzz::Require(read.find_first_of("\r\n") == std::string::npos, "a code holds no line break");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::WriteFile(GetIniFileName(), data, size);
    const TIniFile ini(GetIniFileName());
    checkCode(ini, ServiceAccessCode(), "ServiceAccessCode", "8047");
    checkCode(ini, ProbesAccessCode(), "ProbesAccessCode", "6093");

    LoadDisplaySettings(ini);
    Fuzz::Require(MeasurementDisplay <= 3, "the display is one of the four charts");
    const bool phase = MeasurementDisplayPhase;
    // What is read saves, and reads back the same.
    TIniFile saved(Fuzz::ScratchPath("saved.ini"));
    Fuzz::Require(SaveDisplaySettings(saved) && saved.UpdateFile(), "the displays read are saved");
    const std::uint8_t display = MeasurementDisplay;
    LoadDisplaySettings(TIniFile(Fuzz::ScratchPath("saved.ini")));
    Fuzz::Require(MeasurementDisplay == display && MeasurementDisplayPhase == phase, "the saved displays read back");
    return 0;
}
