/*
 * Checks which settings the main window writes to its ini file and how it takes them up at the
 * next start. The usual path is to prepare the file, create a window, which reads it, and destroy
 * it with window.reset(), which writes it; a further create() then shows what survived. Many
 * settings live in globals that outlast the window, so a test must clear or restore them by hand
 * where an old value could hide the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/document/samplingpara.h"
#include "core/document/testdata.h"
#include "core/exchange/csvdata.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartsettings.h"
#include "ui/main/tests/mainwin_fixture.h"

namespace {

using MainWindowSettings = MainWindowTest;

TEST_F(MainWindowSettings, AFirstStartOpens1200By800AndWritesTheKeysInTheirOrder) {
    TMainWin& win = create();
    EXPECT_EQ(win.width(), 1200);
    EXPECT_EQ(win.height(), 800);
    // Destroying the window writes the file, so this has to come before the ini file is read.
    window.reset();

    // The keys are compared as one ordered list, so a new, missing or moved key fails the test.
    std::vector<std::string> expected{"MainWidth",
                                      "MainHeight",
                                      "MainState",
                                      "Application",
                                      "MeasurementDisplayVaried",
                                      "MeasurementDisplayPhase",
                                      "ChartBackgroundColor",
                                      "CurveColorForMeasurement"};
    for (int curve = 1; curve <= 10; ++curve)
        expected.push_back("CurveColorForAnalysis" + std::to_string(curve));
    for (const char* key : {"ExportType", "CsvWithSettings", "ScreenshotType", "MeasurementFolder",
                            "AnalysisFolder", "ReportFolder", "MeasurementPageIndex", "SettingsMultiStage",
                            "SavingProcess", "ShowMeasurementInAnalysis", "CurveNumberForActiveMeasuringInAnalysis",
                            "AnalysisPageIndex"})
        expected.push_back(key);
    const TIniFile ini(GetIniFileName());
    EXPECT_EQ(ini.ReadSection("Main"), expected);
    EXPECT_EQ(ini.ReadInteger("Main", "MainWidth", 0), 1200);
    // The fallback -1 is no value written here, so 0 proves that the key is there and stands for a
    // normal window.
    EXPECT_EQ(ini.ReadInteger("Main", "MainState", -1), 0);
}

TEST_F(MainWindowSettings, AMaximisedWindowKeepsItsLastNormalSizeInTheFile) {
    {
        // The inner block ends this object's life before the window opens the same file;
        // UpdateFile puts the values on disk.
        TIniFile ini(GetIniFileName());
        ini.WriteInteger("Main", "MainWidth", 900);
        ini.WriteInteger("Main", "MainHeight", 650);
        ASSERT_TRUE(ini.UpdateFile());
    }
    TMainWin& win = create();
    EXPECT_EQ(win.width(), 900);
    win.setWindowState(Qt::WindowMaximized);
    win.SaveSettings();
    const TIniFile ini(GetIniFileName());
    // State 2 stands for maximised. Width and height stay at 900 and 650, so leaving the maximised
    // state later can bring back a sensible size.
    EXPECT_EQ(ini.ReadInteger("Main", "MainState", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Main", "MainWidth", 0), 900);
    EXPECT_EQ(ini.ReadInteger("Main", "MainHeight", 0), 650);

    window.reset();
    TMainWin& again = create();
    // The window state is a set of flags, so the maximised bit is tested by itself.
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowSettings, ColourDefaultsFollowTheSchemeJustRead) {
    {
        TIniFile ini(GetIniFileName());
        // The file names scheme 1 but holds no curve colours. The defaults checked below can come
        // out right only if the scheme is read before the colours that fall back on it.
        ini.WriteInteger("Main", "ChartBackgroundColor", 1);
        ini.WriteInteger("Main", "Application", 1);
        ini.WriteInteger("Main", "ExportType", 1);
        ini.WriteBool("Main", "CsvWithSettings", false);
        ASSERT_TRUE(ini.UpdateFile());
    }
    create();
    EXPECT_EQ(MeasurementCurveColor, 0x008000u);
    EXPECT_EQ(AnalysisCurveColors[9], 0x0080FFu);
    EXPECT_EQ(ApplicationPage, 1);
    EXPECT_EQ(ExportType, TExportType::IecXml);
    EXPECT_EQ(CsvWithSettings, 0);
    // Puts back the global that reading the file has changed.
    ChartBackground = 0;
}

TEST_F(MainWindowSettings, TheFileDialogFoldersAreKeptButNotTheImageFolder) {
    TempDir folder;
    create();
    MeasurementFolder = folder.path();
    ImageFolder = folder.path();
    window.reset();
    // Without this the global would still hold the path, and the last check would pass even if
    // nothing had been read from the file.
    MeasurementFolder.clear();
    const TIniFile ini(GetIniFileName());
    EXPECT_FALSE(ini.ValueExists("Main", "ImageFolder"));
    create();
    EXPECT_EQ(MeasurementFolder, folder.path());
}

// The switch is accepted in small and capital letters. The box appears in both cases, with a
// different text for a missing and for a present file.
TEST_F(MainWindowSettings, TheParameterSwitchReportsWhetherItsFileWasThere) {
    const std::string quoted = "\"" + TSamplingPara::GetFileName() + "\"";
    create({"/sim", "/lmp"});
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Measurement Parameter could not be loaded,\r\nbecause the file is missing!\r\n\r\n" +
                              quoted});
    window.reset();

    // A bare section header is enough for the file to count as loaded.
    writeFileBytes(TSamplingPara::GetFileName(), "[MeasParam]\r\n");
    create({"/sim", "/LMP"});
    EXPECT_EQ(messages().back(), "Measurement Parameter is loaded from file:\r\n\r\n" + quoted);
    window.reset();
    create({"/sim"});
    // Messages add up over all three windows: one for the missing file, one for the loaded file
    // and none for the start without the switch.
    EXPECT_EQ(messages().size(), 2u);
}

}  // namespace
