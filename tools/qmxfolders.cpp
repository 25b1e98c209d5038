// Prints, as JSON, the folders and fixed files the program uses on this machine: its program
// folder is QMX7702_PROGRAM_DIR, else the build's program folder (programfolder.h).
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/base/folders.h"
#include "programfolder.h"

int main() {
    ChooseProgramFolder();
    EnsureMeasurementFolder();
    EnsureAnalysisFolder();
    EnsureImageFolder();
    EnsureReportFolder();
    const nlohmann::ordered_json report = {
        {"program", GetExeFolder()},
        {"configuration", GetConfigFolder()},
        {"settings", GetIniFileName()},
        {"samplingParameters", GetAdvancedCfgFileName()},
        {"calibration", GetCalibrationFileName()},
        {"calibrationBackup", GetCalibrationBackupFileName()},
        {"defaultCalibration", GetDefaultCalibrationFileName()},
        {"logs", GetLogFolder(false)},
        {"measurement", MeasurementFolder},
        {"analysis", AnalysisFolder},
        {"image", ImageFolder},
        {"report", ReportFolder},
    };
    std::cout << report.dump(2) << '\n';
    return 0;
}
