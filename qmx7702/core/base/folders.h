#pragma once
// Where the program's files live. Every folder text ends with "/".
//
// Linux mapping of the design's folders:
//   program folder        QMX7702_PROGRAM_DIR, else the folder of the executable
//   common app data       $XDG_CONFIG_HOME, else ~/.config
//   configuration folder  QMX7702_CONFIG_DIR, else <common app data>/KYRO/QMX7702/
//   common documents      $XDG_DOCUMENTS_DIR, else ~/Documents
//   data folder           QMX7702_DATA_DIR, else <common documents>/KYRO/QMX7702/
#include <string>

std::string GetExeFolder();
std::string GetCommonDocumentsFolder();
std::string GetCommonAppDataFolder();
// Created with its parents when missing.
std::string GetConfigFolder();
// The folder that holds "Measurement/", "Analysis/", "Image/" and "Report/".
std::string GetDataFolder();

std::string GetIniFileName();
std::string GetAdvancedCfgFileName();
std::string GetLogFolder(bool create);
std::string GetCalibrationFileName();
std::string GetCalibrationBackupFileName();
std::string GetDefaultCalibrationFileName();

// Start folders of the file dialogs; kept in the settings file by the main window.
extern std::string MeasurementFolder;
extern std::string AnalysisFolder;
extern std::string ImageFolder;
extern std::string ReportFolder;

// Each points its folder variable at the default data folder (created with its parents)
// unless it already names an existing folder.
void EnsureMeasurementFolder();
void EnsureAnalysisFolder();
void EnsureImageFolder();
void EnsureReportFolder();
