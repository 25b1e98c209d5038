// Section "Main" of the settings file.
#include <string>
#include <utility>
#include <vector>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/log.h"
#include "core/document/testdata.h"
#include "core/exchange/csvdata.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/displaysettings.h"
#include "ui/main/mainwin.h"

namespace {

const std::string kSection = "Main";
constexpr int kDefaultWidth = 1200, kDefaultHeight = 800;
constexpr std::int32_t kStateNormal = 0, kStateMinimised = 1, kStateMaximised = 2;

// The folders of the file dialogs follow the table's keys; the image folder is kept for the run only.
std::vector<std::pair<std::string, std::string*>> folderKeys() {
    return {{"MeasurementFolder", &MeasurementFolder},
            {"AnalysisFolder", &AnalysisFolder},
            {"ReportFolder", &ReportFolder}};
}

// The display and chart keys are their settings units' own; they stand between the main window's
// keys in the file, so their texts are taken from a scratch copy and written in their place.
std::vector<std::string> displayKeys() {
    return {"MeasurementDisplayVaried", "MeasurementDisplayPhase"};
}

std::vector<std::string> chartKeysBefore() {
    std::vector<std::string> keys{"ChartBackgroundColor", "CurveColorForMeasurement"};
    for (int curve = 1; curve <= 10; ++curve)
        keys.push_back("CurveColorForAnalysis" + std::to_string(curve));
    return keys;
}

}  // namespace

void TMainWin::LoadSettings() {
    const TIniFile ini(GetIniFileName());
    resize(ini.ReadInteger(kSection, "MainWidth", kDefaultWidth), ini.ReadInteger(kSection, "MainHeight", kDefaultHeight));
    switch (ini.ReadInteger(kSection, "MainState", kStateNormal)) {
        case kStateMinimised:
            setWindowState(Qt::WindowMinimized);
            break;
        case kStateMaximised:
            setWindowState(Qt::WindowMaximized);
            break;
        default:
            setWindowState(Qt::WindowNoState);
            break;
    }
    ApplicationPage = ini.ReadInteger(kSection, "Application", 0) == 1 ? 1 : 0;
    LoadDisplaySettings(ini);
    LoadChartSettings(ini);
    ExportType = ini.ReadInteger(kSection, "ExportType", 0) == 1 ? TExportType::IecXml : TExportType::Csv;
    CsvWithSettings = ini.ReadBool(kSection, "CsvWithSettings", true) ? 1 : 0;
    for (const auto& [key, folder] : folderKeys())
        *folder = ini.ReadString(kSection, key, *folder);
}

void TMainWin::SaveSettings() const {
    TIniFile ini(GetIniFileName());
    TIniFile ownKeys("");
    bool written = SaveDisplaySettings(ownKeys);
    written = SaveChartSettings(ownKeys) && written;
    const auto copyOwnKey = [&](const std::string& key) {
        written = ini.WriteString(kSection, key, ownKeys.ReadString(kSection, key, "")) && written;
    };
    const auto writeInteger = [&](const std::string& key, std::int32_t value) {
        written = ini.WriteInteger(kSection, key, value) && written;
    };

    // In the order of the table, so that a new file lists them so.
    const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (normal) {
        writeInteger("MainWidth", width());
        writeInteger("MainHeight", height());
    }
    writeInteger("MainState", isMinimized() ? kStateMinimised : isMaximized() ? kStateMaximised : kStateNormal);
    writeInteger("Application", ApplicationPage);
    for (const std::string& key : displayKeys())
        copyOwnKey(key);
    for (const std::string& key : chartKeysBefore())
        copyOwnKey(key);
    writeInteger("ExportType", static_cast<std::int32_t>(ExportType));
    written = ini.WriteBool(kSection, "CsvWithSettings", CsvWithSettings != 0) && written;
    copyOwnKey("ScreenshotType");
    for (const auto& [key, folder] : folderKeys())
        written = ini.WriteString(kSection, key, *folder) && written;

    std::string reason;
    if (!written || !ini.UpdateFile(&reason))
        LogError("The settings could not be saved: " + (reason.empty() ? "a value was refused" : reason));
}
