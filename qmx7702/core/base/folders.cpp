/*
 * Builds the program's paths from environment variables, each with a fallback made from a broader
 * folder. The paths are worked out anew on every call; only the four dialog folders are kept, in
 * global variables. Asking for the configuration folder, or for a file name in it, also creates
 * that folder, while GetDataFolder creates nothing.
 */
#include "core/base/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string MeasurementFolder;
std::string AnalysisFolder;
std::string ImageFolder;
std::string ReportFolder;

namespace {

std::string withSlash(std::string folder) {
    // The test for empty must come first, since back() needs at least one character; an empty text
    // becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? std::string(value) : fallback;
}

std::string homeFolder() { return withSlash(envOr("HOME", "/tmp")); }

// Creation failures are not reported: whoever opens a file there meets them.
void createFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
}

bool isFolder(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

void ensureDataSubfolder(std::string& variable, const char* name) {
    // A folder that still exists is kept as it stands; an empty text or a folder that has gone is
    // replaced by the default.
    if (isFolder(variable)) return;
    variable = GetDataFolder() + name + "/";
    createFolder(variable);
}

}  // namespace

std::string GetExeFolder() {
    if (const char* dir = std::getenv("QMX7702_PROGRAM_DIR"); dir && *dir) return withSlash(dir);
    std::error_code ec;
    // On Linux this link leads to the running executable, wherever it was started from; the
    // current folder serves only when the link cannot be read.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return withSlash(fs::current_path(ec).string());
    return withSlash(exe.parent_path().string());
}

std::string GetCommonDocumentsFolder() {
    return withSlash(envOr("XDG_DOCUMENTS_DIR", homeFolder() + "Documents"));
}

// With HOME=/home/user and XDG_CONFIG_HOME unset, the result is "/home/user/.config/".
std::string GetCommonAppDataFolder() { return withSlash(envOr("XDG_CONFIG_HOME", homeFolder() + ".config")); }

std::string GetConfigFolder() {
    const std::string folder =
        withSlash(envOr("QMX7702_CONFIG_DIR", GetCommonAppDataFolder() + "KYRO/QMX7702/"));
    if (!isFolder(folder)) createFolder(folder);
    return folder;
}

std::string GetDataFolder() {
    return withSlash(envOr("QMX7702_DATA_DIR", GetCommonDocumentsFolder() + "KYRO/QMX7702/"));
}

std::string GetIniFileName() { return GetConfigFolder() + "QMX7702.ini"; }
std::string GetAdvancedCfgFileName() { return GetConfigFolder() + "Advanced.cfg"; }

std::string GetLogFolder(bool create) {
    const std::string folder = GetConfigFolder() + "Logs/";
    // Without create only the path of the log folder is worked out, though GetConfigFolder has
    // already made its parent.
    if (create && !isFolder(folder)) createFolder(folder);
    return folder;
}

std::string GetCalibrationFileName() { return GetConfigFolder() + "QMX7702.qvc"; }
std::string GetCalibrationBackupFileName() { return GetConfigFolder() + "QMX7702.qvc.bak"; }
// Unlike the calibration file and its backup, the default lies in the program folder, so
// QMX7702_CONFIG_DIR does not move it.
std::string GetDefaultCalibrationFileName() { return GetExeFolder() + "QMX7702.qvdc"; }

void EnsureMeasurementFolder() { ensureDataSubfolder(MeasurementFolder, "Measurement"); }
void EnsureAnalysisFolder() { ensureDataSubfolder(AnalysisFolder, "Analysis"); }
void EnsureImageFolder() { ensureDataSubfolder(ImageFolder, "Image"); }
void EnsureReportFolder() { ensureDataSubfolder(ReportFolder, "Report"); }
