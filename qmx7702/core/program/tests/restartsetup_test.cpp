#include "core/program/restartsetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/notgiven.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"
#include "core/program/commandline.h"
#include "core/tests/support/temp_dir.h"

namespace {

class RestartSetup : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::remove(RestartSetupFileName()); }
    void TearDown() override { std::filesystem::remove(RestartSetupFileName()); }
};

// What a user sets on the page comes back whole: two stages, a voltage that is no default, the
// connection with umlauts, notes with a blank line, the conditions in Fahrenheit with one left empty.
TEST_F(RestartSetup, ComesBackAsItWasKeptAndOnlyOnce) {
    TMeasConfig config;
    config.SetStages({{20.0, 1000.0, 1, 200}, {1000.0, 2.5e6, 0, 301}});
    config.Voltage = 5.5;
    config.ZeroCalibration = 1;
    config.SourceConnected = "H1 Wicklung";
    config.ReceiverConnected = "X1 Öl";
    config.Grounded = "H0";
    config.ShortCircuited = "X1-X2";
    config.TapPosition = "9b";
    config.Notes = {"first line", "", "third = line"};
    TMeasInfo info;
    info.Operator = "Jürgen";
    info.Supervisor = "Ada";
    info.JobNumber = "J-17";
    info.TemperatureUnit = "°F";
    info.OilTemperature = 77.0;
    info.AmbientHumidity = 41.5;
    ASSERT_TRUE(KeepSetupForRestart(info, config));

    TMeasConfig taken;
    TMeasInfo takenInfo;
    takenInfo.AmbientTemperature = 12.0;  // a value the file leaves out must not survive either
    ASSERT_TRUE(TakeSetupKeptForRestart(takenInfo, taken));
    EXPECT_EQ(taken.Stages, config.Stages);
    EXPECT_DOUBLE_EQ(taken.Voltage, 5.5);
    EXPECT_EQ(taken.ZeroCalibration, 1);
    EXPECT_EQ(taken.SourceConnected, config.SourceConnected);
    EXPECT_EQ(taken.ReceiverConnected, config.ReceiverConnected);
    EXPECT_EQ(taken.Grounded, "H0");
    EXPECT_EQ(taken.ShortCircuited, "X1-X2");
    EXPECT_EQ(taken.TapPosition, "9b");
    EXPECT_EQ(taken.Notes, config.Notes);
    EXPECT_EQ(takenInfo.Operator, "Jürgen");
    EXPECT_EQ(takenInfo.Supervisor, "Ada");
    EXPECT_EQ(takenInfo.JobNumber, "J-17");
    EXPECT_EQ(takenInfo.TemperatureUnit, "°F");
    EXPECT_DOUBLE_EQ(takenInfo.OilTemperature, 77.0);
    EXPECT_TRUE(std::isnan(takenInfo.AmbientTemperature));
    EXPECT_DOUBLE_EQ(takenInfo.AmbientHumidity, 41.5);

    EXPECT_FALSE(std::filesystem::exists(RestartSetupFileName())) << "a later start takes nothing";
    TMeasConfig later;
    later.SourceConnected = "untouched";
    TMeasInfo laterInfo;
    EXPECT_FALSE(TakeSetupKeptForRestart(laterInfo, later));
    EXPECT_EQ(later.SourceConnected, "untouched");
}

// A second restart keeps only its own set-up: no note of the first one's longer list is left.
TEST_F(RestartSetup, AKeptSetupReplacesAnOlderOneWhole) {
    TMeasConfig first;
    first.Notes = {"a", "b", "c"};
    first.SetStages({{10.0, 100.0, 1, 50}, {100.0, 1000.0, 1, 50}});
    ASSERT_TRUE(KeepSetupForRestart(TMeasInfo(), first));
    TMeasConfig second;
    second.Notes = {"only"};
    second.SetStages({{30.0, 3000.0, 0, 70}});
    ASSERT_TRUE(KeepSetupForRestart(TMeasInfo(), second));

    TMeasConfig taken;
    TMeasInfo info;
    ASSERT_TRUE(TakeSetupKeptForRestart(info, taken));
    EXPECT_EQ(taken.Notes, std::vector<std::string>{"only"});
    EXPECT_EQ(taken.Stages, second.Stages);
}

// A text one ini line cannot carry is refused as a whole: nothing half written is taken later.
TEST_F(RestartSetup, ASetupThatCannotBeWrittenIsNotKept) {
    TMeasConfig config;
    config.SourceConnected = std::string("H1\0X", 4);
    EXPECT_FALSE(KeepSetupForRestart(TMeasInfo(), config));
    TMeasInfo info;
    EXPECT_FALSE(TakeSetupKeptForRestart(info, config));
}

// The restart marks the copy it launches once, however often the program was restarted before;
// a start without the mark finds no set-up left by a restart that did not start.
TEST_F(RestartSetup, OnlyTheMarkedStartTakesTheSetup) {
    const std::vector<std::string> ordinary = {"/sim", "T1.qvm"};
    EXPECT_FALSE(StartedByRestart(ordinary));
    const std::vector<std::string> marked = WithRestartMark(ordinary);
    EXPECT_TRUE(StartedByRestart(marked));
    EXPECT_EQ(WithRestartMark(marked), marked);
    EXPECT_EQ(DocumentFilesOf(marked), DocumentFilesOf(ordinary));

    ASSERT_TRUE(KeepSetupForRestart(TMeasInfo(), TMeasConfig()));
    DiscardSetupKeptForRestart();
    TMeasConfig config;
    TMeasInfo info;
    EXPECT_FALSE(TakeSetupKeptForRestart(info, config));
}

}  // namespace
