/*
 * Checks where the program looks for its fixed files and how its working folders come into being.
 * The expected paths are built from testFolders(), whose redirected program, config and data
 * folders stand in for the real ones. Folder paths end in a slash, so file names are appended
 * directly. Some tests change environment variables or the global folder variables, which the
 * whole test process shares.
 */
#include "core/base/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(Folders, FixedFilesLiveInTheRedirectedFolders) {
    const auto& f = testFolders();
    EXPECT_EQ(GetExeFolder(), f.program);
    EXPECT_EQ(GetConfigFolder(), f.config);
    EXPECT_EQ(GetIniFileName(), f.config + "QMX7702.ini");
    EXPECT_EQ(GetAdvancedCfgFileName(), f.config + "Advanced.cfg");
    EXPECT_EQ(GetCalibrationFileName(), f.config + "QMX7702.qvc");
    EXPECT_EQ(GetCalibrationBackupFileName(), f.config + "QMX7702.qvc.bak");
    EXPECT_EQ(GetDefaultCalibrationFileName(), f.program + "QMX7702.qvdc");
}

TEST(Folders, LogFolderIsCreatedOnlyWhenAsked) {
    const std::string logs = testFolders().config + "Logs/";
    // Starting without the folder lets the first call show that it returns the path and creates
    // nothing.
    fs::remove_all(logs);
    EXPECT_EQ(GetLogFolder(false), logs);
    EXPECT_FALSE(fs::exists(logs));
    EXPECT_EQ(GetLogFolder(true), logs);
    EXPECT_TRUE(fs::is_directory(logs));
}

TEST(Folders, ConfigFolderWithoutOverrideIsCreatedUnderAppData) {
    TempDir xdg;
    // Needs the variable to be set, since a std::string must not be built from a null pointer.
    const std::string saved = std::getenv("QMX7702_CONFIG_DIR");
    unsetenv("QMX7702_CONFIG_DIR");
    setenv("XDG_CONFIG_HOME", (xdg.path() + "deep/cfg").c_str(), 1);
    const std::string folder = GetConfigFolder();
    // The override is put back before the checks, so a failed one cannot leave later tests with
    // the wrong config folder.
    setenv("QMX7702_CONFIG_DIR", saved.c_str(), 1);
    EXPECT_EQ(folder, xdg.path() + "deep/cfg/KYRO/QMX7702/");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(Folders, EnsureKeepsAnExistingFolderAndReplacesAMissingOne) {
    TempDir own;
    // An existing folder chosen by the user must survive the call unchanged.
    MeasurementFolder = own.path();
    EnsureMeasurementFolder();
    EXPECT_EQ(MeasurementFolder, own.path());

    // Each row pairs a global variable with its ensure function and the default subfolder name, so
    // a function that touched the wrong variable would fail here.
    for (auto [variable, ensure, name] :
         {std::tuple{&MeasurementFolder, &EnsureMeasurementFolder, "Measurement"},
          std::tuple{&AnalysisFolder, &EnsureAnalysisFolder, "Analysis"},
          std::tuple{&ImageFolder, &EnsureImageFolder, "Image"},
          std::tuple{&ReportFolder, &EnsureReportFolder, "Report"}}) {
        *variable = own.path() + "gone/";
        // The variable now names a folder that does not exist, so the call must point it at the
        // default under data and create that.
        ensure();
        EXPECT_EQ(*variable, testFolders().data + name + "/");
        EXPECT_TRUE(fs::is_directory(*variable)) << name;
    }
}
