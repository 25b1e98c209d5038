/*
 * Checks how the kind of measurement chart and its phase switch are kept in the settings file.
 * Both are globals that LoadDisplaySettings sets and SaveDisplaySettings writes, so the tests
 * change them before each load to see that it really assigned them.
 */
#include "ui/chart/displaysettings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/inifile.h"
#include "core/tests/support/temp_dir.h"

namespace {

// Writes the raw text, so that a test can store a display number outside the valid range.
void writeKeys(const std::string& path, const std::string& varied, const std::string& phase) {
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Main", "MeasurementDisplayVaried", varied));
    ASSERT_TRUE(ini.WriteString("Main", "MeasurementDisplayPhase", phase));
    ASSERT_TRUE(ini.UpdateFile());
}

TEST(DisplaySettings, MissingKeysGiveMagnitudeWithPhaseAndSavedValuesComeBack) {
    TempDir dir;
    // Both values are the opposite of what a missing key gives.
    MeasurementDisplay = 3;
    MeasurementDisplayPhase = false;
    LoadDisplaySettings(TIniFile(dir.file("none.ini")));
    EXPECT_EQ(MeasurementDisplay, 0);
    EXPECT_TRUE(MeasurementDisplayPhase);

    MeasurementDisplay = 2;
    MeasurementDisplayPhase = false;
    {
        TIniFile ini(dir.file("QMX7702.ini"));
        ASSERT_TRUE(SaveDisplaySettings(ini));
        ASSERT_TRUE(ini.UpdateFile());
    }
    const TIniFile ini(dir.file("QMX7702.ini"));
    EXPECT_EQ(ini.ReadString("Main", "MeasurementDisplayVaried", ""), "2");
    MeasurementDisplay = 0;
    MeasurementDisplayPhase = true;
    LoadDisplaySettings(ini);
    EXPECT_EQ(MeasurementDisplay, 2);
    EXPECT_FALSE(MeasurementDisplayPhase);
}

TEST(DisplaySettings, ADisplayOutsideTheFourChartsFallsBackToMagnitude) {
    TempDir dir;
    // Valid displays are 0 to 3. One outside becomes 0 and is not moved to the nearest: 4 gives 0,
    // not 3.
    for (const char* varied : {"4", "-1", "255"}) {
        writeKeys(dir.file("QMX7702.ini"), varied, "1");
        MeasurementDisplay = 1;
        LoadDisplaySettings(TIniFile(dir.file("QMX7702.ini")));
        EXPECT_EQ(MeasurementDisplay, 0) << varied;
    }
}

}  // namespace
