// Prints, as JSON, the folders and fixed files the program uses on this machine.
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/base/folders.h"

int main() {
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
