/*
 * Runs FinishCalibration against real files in the configuration folder and checks what it leaves
 * on disk, in the calibration object and in the list of dialogs shown. A test writes the files
 * that should exist beforehand, scripts the answer where a question is expected, and calls with an
 * adjustment flag and a result code. Result 1 leads to the save question; the other codes tried
 * (0, 2, 5 and 8) reload what is on disk without asking. The serial numbers "old", "new" and
 * "default" tell which data the object ends up with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/calibration/factcalibrationdata.h"
#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Two points, a number the tests check again through GetCount. Valid and DefaultFile stay as the
// constructor left them.
TFactCalibrationData calibrationBy(const std::string& serialNumber) {
    TFactCalibrationData cal;
    cal.SerialNumber = serialNumber;
    cal.AddPoint(10.0, 0.5, 1.0, 2.0, 3.0);
    cal.AddPoint(1e7, 0.25, -1.0, 2.5, 3.5);
    return cal;
}

// The file goes to a scratch folder, so the configuration folder stays untouched, and its bytes
// are read before scratch goes out of scope. EXPECT is used because ASSERT works only in functions
// returning void.
std::string savedBytesOf(const std::string& serialNumber) {
    TempDir scratch;
    const std::string path = scratch.file("x.qvc");
    EXPECT_TRUE(calibrationBy(serialNumber).SaveToFile(path));
    return readFileBytes(path);
}

// A new calibration that cannot be written: its point count does not fit the file's word.
TFactCalibrationData unsavableCalibration() {
    TFactCalibrationData cal = calibrationBy("new");
    // With the two points already there this makes 65538, above the 65535 that a 16-bit count can
    // hold.
    for (std::int32_t i = 0; i < 65536; ++i)
        cal.AddPoint(20.0 + i, 0.0, 0.0, 1.0, 1.0);
    return cal;
}

// The tests share one real folder, so it is emptied of the three calibration files on both sides
// of each test: a run that broke off earlier cannot disturb this one, and nothing stays behind for
// later tests.
class FinishCalibration : public testing::Test {
  protected:
    void SetUp() override { removeAll(); }
    void TearDown() override { removeAll(); }

    static void removeAll() {
        // Removing a file that does not exist is no error, so a test need not create all three.
        for (const std::string& path :
             {GetCalibrationFileName(), GetCalibrationBackupFileName(), GetDefaultCalibrationFileName()})
            fs::remove(path);
    }

    // What the configuration folder holds besides the test run's other files.
    static std::vector<std::string> calibrationFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(GetConfigFolder())) {
            const std::string name = entry.path().filename().string();
            // The prefix also catches the backup and any leftover that extends the name. The
            // default file is named differently, so a test can write it and still expect an empty
            // list.
            if (name.starts_with("QMX7702.qvc"))
                names.push_back(name);
        }
        // Directory order is unspecified; sorting lets the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string calibrationFile = GetCalibrationFileName();
    const std::string backupFile = GetCalibrationBackupFileName();
    const std::string defaultFile = GetDefaultCalibrationFileName();
    // Made while the fixture is constructed, before SetUp runs.
    const std::string oldBytes = savedBytesOf("old");
    const std::string defaultBytes = savedBytesOf("default");
    ScriptedDialogs ui;
};

using Shown = std::vector<ShownMessage>;
ShownMessage askCalibration() {
    return {TMessageKind::Confirmation, StrCaliDoneSave};
}

}  // namespace

// DefaultFile starts out true so that the check after the call shows that saving clears it. The
// older backup must give way to the bytes of the previous calibration file.
TEST_F(FinishCalibration, YesKeepsThePreviousFileAsTheBackup) {
    writeFileBytes(calibrationFile, oldBytes);
    writeFileBytes(backupFile, "an older backup");
    TFactCalibrationData cal = calibrationBy("new");
    cal.DefaultFile = true;
    ui.answers = {true};

    EXPECT_TRUE(cal.FinishCalibration(false, 1));

    EXPECT_TRUE(cal.Valid);
    EXPECT_FALSE(cal.DefaultFile);
    EXPECT_EQ(readFileBytes(backupFile), oldBytes);
    TFactCalibrationData saved;
    // ASSERT, because the serial number means nothing if the saved file cannot be loaded.
    ASSERT_TRUE(saved.LoadFromFile(calibrationFile));
    EXPECT_EQ(saved.SerialNumber, "new");
    // Comparing the full list also rules out stray files with this prefix. The extra parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(calibrationFiles(), (std::vector<std::string>{"QMX7702.qvc", "QMX7702.qvc.bak"}));
    EXPECT_EQ(ui.messages, Shown{askCalibration()});
}

TEST_F(FinishCalibration, WithoutAPreviousFileNoBackupIsMade) {
    TFactCalibrationData cal = calibrationBy("new");
    ui.answers = {true};
    EXPECT_TRUE(cal.FinishCalibration(false, 1));
    EXPECT_TRUE(cal.Valid);
    EXPECT_EQ(calibrationFiles(), std::vector<std::string>{"QMX7702.qvc"});
}

TEST_F(FinishCalibration, AnAdjustmentAsksItsOwnQuestion) {
    TFactCalibrationData cal = calibrationBy("new");
    ui.answers = {true};
    EXPECT_TRUE(cal.FinishCalibration(true, 1));
    EXPECT_EQ(ui.messages, (Shown{{TMessageKind::Confirmation, StrAdjustDoneSave}}));
}

// Declining leaves the file as it was and makes no backup, while the new points stay in memory.
TEST_F(FinishCalibration, NoKeepsTheNewCalibrationUnsavedAndInvalid) {
    writeFileBytes(calibrationFile, oldBytes);
    TFactCalibrationData cal = calibrationBy("new");
    ui.answers = {false};
    EXPECT_FALSE(cal.FinishCalibration(false, 1));
    EXPECT_FALSE(cal.Valid);
    EXPECT_EQ(cal.SerialNumber, "new");
    EXPECT_EQ(cal.GetCount(), 2);
    EXPECT_EQ(readFileBytes(calibrationFile), oldBytes);
    EXPECT_EQ(calibrationFiles(), std::vector<std::string>{"QMX7702.qvc"});
}

// The object starts with 65538 points, so a count of 2 shows that it was really reloaded. The
// older backup does not survive a failed save: only the calibration file remains, with its
// previous bytes.
TEST_F(FinishCalibration, AFailedSaveRestoresAndReloadsThePreviousFile) {
    writeFileBytes(calibrationFile, oldBytes);
    writeFileBytes(backupFile, "an older backup");
    TFactCalibrationData cal = unsavableCalibration();
    ui.answers = {true};

    EXPECT_FALSE(cal.FinishCalibration(false, 1));

    EXPECT_EQ(readFileBytes(calibrationFile), oldBytes);
    EXPECT_EQ(calibrationFiles(), std::vector<std::string>{"QMX7702.qvc"});
    EXPECT_TRUE(cal.Valid);
    EXPECT_FALSE(cal.DefaultFile);
    EXPECT_EQ(cal.SerialNumber, "old");
    EXPECT_EQ(cal.GetCount(), 2);
    EXPECT_EQ(ui.messages, (Shown{askCalibration(),
                                  {TMessageKind::Error, StrErrSaveCaliData},
                                  {TMessageKind::Information, StrPrevCaliDataRestored}}));
}

// DefaultFile tells the caller where the data came from. Falling back to the default file adds no
// message after the error, unlike restoring a previous calibration.
TEST_F(FinishCalibration, AFailedFirstSaveLeavesNoFileAndFallsBackToTheDefault) {
    writeFileBytes(defaultFile, defaultBytes);
    TFactCalibrationData cal = unsavableCalibration();
    ui.answers = {true};

    EXPECT_FALSE(cal.FinishCalibration(false, 1));

    // Nothing that would stop the next start.
    EXPECT_TRUE(calibrationFiles().empty());
    EXPECT_TRUE(cal.Valid);
    EXPECT_TRUE(cal.DefaultFile);
    EXPECT_EQ(cal.SerialNumber, "default");
    EXPECT_EQ(ui.messages, (Shown{askCalibration(), {TMessageKind::Error, StrErrSaveCaliData}}));
}

// With nothing to fall back on, the new data is kept in the object but not marked valid.
TEST_F(FinishCalibration, AFailedFirstSaveWithoutDefaultFileKeepsTheDataInvalid) {
    TFactCalibrationData cal = unsavableCalibration();
    ui.answers = {true};
    EXPECT_FALSE(cal.FinishCalibration(false, 1));
    EXPECT_TRUE(calibrationFiles().empty());
    EXPECT_FALSE(cal.Valid);
    EXPECT_EQ(cal.SerialNumber, "new");
}

// The calibration file wins over the default file when both exist. The result is false although
// the reload succeeds, since the new calibration was not saved.
TEST_F(FinishCalibration, AnUnfinishedRunReloadsTheCalibrationFile) {
    writeFileBytes(calibrationFile, oldBytes);
    writeFileBytes(defaultFile, defaultBytes);
    for (const std::int32_t result : {0, 2, 8}) {
        // ui lives as long as the test, so messages from the previous pass would otherwise add up.
        ui.messages.clear();
        TFactCalibrationData cal = calibrationBy("new");
        cal.DefaultFile = true;
        EXPECT_FALSE(cal.FinishCalibration(false, result));
        EXPECT_TRUE(cal.Valid);
        EXPECT_FALSE(cal.DefaultFile);
        EXPECT_EQ(cal.SerialNumber, "old");
        EXPECT_EQ(ui.messages, (Shown{{TMessageKind::Information, StrPrevCaliDataRestored}}));
    }
    EXPECT_EQ(readFileBytes(calibrationFile), oldBytes);
}

// The same fallback as after a failed first save, here without any dialog.
TEST_F(FinishCalibration, AnUnfinishedRunReloadsTheDefaultFileWhenThereIsNoCalibrationFile) {
    writeFileBytes(defaultFile, defaultBytes);
    TFactCalibrationData cal = calibrationBy("new");
    EXPECT_FALSE(cal.FinishCalibration(false, 5));
    EXPECT_TRUE(cal.Valid);
    EXPECT_TRUE(cal.DefaultFile);
    EXPECT_EQ(cal.SerialNumber, "default");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FinishCalibration, AnUnfinishedRunWithNothingToReloadChangesNothing) {
    TFactCalibrationData cal = calibrationBy("new");
    EXPECT_FALSE(cal.FinishCalibration(false, 5));
    EXPECT_FALSE(cal.Valid);
    EXPECT_EQ(cal.SerialNumber, "new");
    EXPECT_TRUE(calibrationFiles().empty());
    EXPECT_TRUE(ui.messages.empty());
}

// A file that exists but cannot be read gives two errors in this order, first about the file and
// then about the restore. The failed load must leave the object's own data in place.
TEST_F(FinishCalibration, AnUnreadableCalibrationFileIsReportedAsNotRestored) {
    writeFileBytes(calibrationFile, "garbage\r\n");
    TFactCalibrationData cal = calibrationBy("new");
    EXPECT_FALSE(cal.FinishCalibration(false, 5));
    EXPECT_FALSE(cal.Valid);
    EXPECT_EQ(cal.SerialNumber, "new");
    EXPECT_EQ(ui.messages, (Shown{{TMessageKind::Error, StrNotValidCaliFile},
                                  {TMessageKind::Error, StrErrResPrevCaliData}}));
}
