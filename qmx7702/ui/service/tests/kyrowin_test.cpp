// The service window alone on the bus: its charts as the device thread's messages and the stored
// points drive them, Show Data, and the end of a factory calibration run.
#include "ui/service/kyrowin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/base/datestamps.h"
#include "core/base/folders.h"
#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/swappedglobal.h"
#include "core/base/topics.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/pointhandlers.h"
#include "core/sweep/runmode.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/busreceiver.h"
#include "ui/service/samparawin.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

// Runs the window with fresh global data for each test. Tests set the globals directly, send a bus
// message through post and then look at the charts, labels and recorded dialogs.
class KyroWinTest : public testing::Test {
  protected:
    KyroWinTest() {
        Lang = std::make_unique<TLanguage>();
        win.RegisterOnBus(true);
        // Puts the window into the started state before a test begins, and delivers the message so
        // that none is left over to mix with the test's own.
        PostToWindow(win.Receiver, WM_SYSTEM_STATE, kSystemStarted, 0);
        deliver();
    }
    // The window leaves the bus before it is destroyed, so no later broadcast can reach its
    // receiver.
    ~KyroWinTest() override { win.RegisterOnBus(false); }

    // Messages travel as posted events and no event loop runs here, so they are sent by hand. The
    // repeated rounds leave room for messages that a handler posts in turn.
    static void deliver() {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    // The handlers have run when this returns, so a test can check the result on the next line.
    static void post(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam) {
        BroadcastMessage(topic, wparam, lparam);
        deliver();
    }
    // The processed voltages are what the chart shows.
    static void addPoint(TDataSeries& series, double frequency, double u1, double u2) {
        series.AddPoint(frequency, -1.0, 0.0, u1, u2);
        // Acts on the last point, so it has to follow each AddPoint directly.
        series.GetLastPoint()->ResetProcessed();
    }
    // A calibration of count points from 1 kHz on, source and receiver voltages apart.
    static void fillCalibration(int count) {
        // For count 3 the frequencies are 1, 2 and 3 kHz, the source voltages 2, 3 and 4 and the
        // receiver voltages 1, 1.5 and 2.
        FactCalibrationData->Series.Clear();
        for (int i = 0; i < count; ++i)
            addPoint(FactCalibrationData->Series, 1e3 * (i + 1), 2.0 + i, 1.0 + 0.5 * i);
    }

    TSwappedGlobal<std::unique_ptr<TSystemData>> systemData_{SystemData, std::make_unique<TSystemData>()};
    TSwappedGlobal<std::unique_ptr<TFactCalibrationData>> factory_{FactCalibrationData,
                                                                   std::make_unique<TFactCalibrationData>()};
    TSwappedGlobal<std::unique_ptr<TTestData>> test_{TestData, std::make_unique<TTestData>()};
    // Declared before current_, which points the global at it, so it also outlives that pointer.
    TMeasurementData measurement;
    TSwappedGlobal<TMeasurementData*> current_{CurrentMeasurement, &measurement};
    ScriptedDialogs dialogs;
    // Declared last and so destroyed first, while the globals it reads are still in place.
    TKyroWin win;
};

TEST_F(KyroWinTest, ShowDataWithoutAValidCalibrationSaysSoAndLeavesTheChart) {
    TChartPanel& chart = *win.VoltageChart;
    chart.SetBottomAxisRange(100.0, 1e5);
    // The axis range and this point serve as marks: if either is gone afterwards, the refused call
    // has touched the chart.
    chart.AddPoint(1, 1e3, 4.0);
    fillCalibration(3);
    // The series does hold points, so the refusal has to come from the flag and not from a lack of
    // data.
    FactCalibrationData->Valid = false;

    win.btnShowCaliClick();

    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{StrNoAvailCaliData});
    EXPECT_TRUE(chart.IsBottomAxisLog());
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMin(), 100.0);
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMax(), 1e5);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(1), 4.0);
    EXPECT_EQ(win.pcMain->currentIndex(), TKyroWin::InfoTab);
}

TEST_F(KyroWinTest, ShowDataDrawsTheCalibrationOnALinearAxisOverItsRange) {
    fillCalibration(5);
    FactCalibrationData->Valid = true;
    // Set to logarithmic on purpose: the axis must come out linear all the same.
    FactCalibrationData->Logarithmic = 1;
    FactCalibrationData->Start = 1e3;
    FactCalibrationData->Stop = 5e3;
    // A left-over point on a curve that the calibration does not fill, to show that old curves are
    // removed.
    win.VoltageChart->AddPoint(3, 2e3, 100.0);

    win.btnShowCaliClick();

    const TChartPanel& chart = *win.VoltageChart;
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_FALSE(chart.IsBottomAxisLog());
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMin(), 1e3);
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMax(), 5e3);
    // Five points give source voltages from 2 to 6 and receiver voltages from 1 to 3.
    EXPECT_DOUBLE_EQ(chart.GetSeriesMinY(1), 2.0);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(1), 6.0);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMinY(2), 1.0);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(2), 3.0);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(3), 0.0) << "curves 1 to 4 start empty";
    EXPECT_EQ(win.pcMain->currentIndex(), TKyroWin::VoltTab) << "the data is shown";
}

// Both windows' tabs are as high as their forms have them.
TEST_F(KyroWinTest, TabsHaveTheFormsHeights) {
    win.show();
    win.SamParaWin->show();
    // Tab sizes are settled once the windows are shown and their pending events are handled.
    QApplication::processEvents();
    EXPECT_EQ(win.pcMain->tabBar()->tabRect(0).height(), 38);
    EXPECT_EQ(win.SamParaWin->pcMain->tabBar()->tabRect(0).height(), 40);
    win.SamParaWin->hide();
    win.hide();
}

TEST_F(KyroWinTest, TheScopeChartShowsTheLatestRecordWithItsSettingsAsTitle) {
    win.show();
    win.pcMain->setCurrentIndex(TKyroWin::ScopeTab);
    ScopeData = {};
    ScopeData.Amplitude = 5.0;
    ScopeData.Frequency = 1000.0;
    ScopeData.Resolution = 14;
    ScopeData.SampleFrequency = 100000.0;
    ScopeData.RecordLength = 1000;
    ScopeData.Periods = 10;
    // Channel one repeats a ramp from 0 to 9.9 every 100 samples, which makes ten periods in 1000
    // samples. Channel two stays at -1, so mixed-up channels would show.
    for (int i = 0; i < 1000; ++i)
        ScopeData.Samples.push_back({static_cast<float>(i % 100) / 10.0f, -1.0f});

    post(WM_POINT_DATA, kPresamplingRecord, 0);

    const TChartPanel& chart = *win.ScopeChart;
    EXPECT_EQ(
        chart.TitleLines(),
        QStringList{"Generator: 5 Vpp / 1 kHz ;   Resolution: 14 Bits ;   Sampling Frequency: 100 kHz ;   "
                    "Number of Samples: 1000 ;   Number of Periods: 10"});
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMin(), 0.0);
    // The axis counts samples from 0, so the last of 1000 lies at 999.
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMax(), 999.0);
    // The samples are floats and 9.9 has no exact float value, hence the tolerance.
    EXPECT_NEAR(chart.GetSeriesMaxY(1), 9.9, 1e-6);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(2), -1.0);

    // The next repetition replaces the record.
    ScopeData.RecordLength = 2;
    ScopeData.Samples = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    // A different message kind from the one above, which must redraw the chart just the same. Two
    // samples end the axis at 1.
    post(WM_POINT_DATA, kRepetitionRecord, 0);
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMax(), 1.0);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(1), 3.0);
    EXPECT_DOUBLE_EQ(chart.GetSeriesMinY(2), 2.0);
}

TEST_F(KyroWinTest, RecordsThatCameWhileTheScopeWasHiddenShowTheLatestWhenItIsShown) {
    ScopeData = {};
    ScopeData.RecordLength = 2;
    ScopeData.Periods = 1;
    // Two records arrive while the window is hidden, {1, 2} and then {7, 8} on channel one. The
    // second must win.
    for (const float first : {1.0f, 7.0f}) {
        ScopeData.Samples = {{first, 0.5f}, {first + 1.0f, 0.5f}};
        post(WM_POINT_DATA, kRepetitionRecord, 0);
    }
    // With the shared samples gone, the chart can be drawn later just from what the window kept
    // when the message came.
    ScopeData.Samples.clear();  // the next record is on its way
    EXPECT_DOUBLE_EQ(win.ScopeChart->GetSeriesMaxY(1), 0.0) << "nothing drawn off screen";

    win.show();
    // Selecting the tab in a shown window is what brings the kept record onto the chart.
    win.pcMain->setCurrentIndex(TKyroWin::ScopeTab);
    EXPECT_DOUBLE_EQ(win.ScopeChart->GetSeriesMinY(1), 7.0);
    EXPECT_DOUBLE_EQ(win.ScopeChart->GetSeriesMaxY(1), 8.0);
    EXPECT_TRUE(win.ScopeChart->TitleLines().first().endsWith("Number of Periods: 1"));
}

TEST_F(KyroWinTest, AFactoryCalibrationRunSpansItsRangeAndEndsWithTheAxisFixedWithHeadRoom) {
    FactCalibrationData->Start = 100.0;
    FactCalibrationData->Stop = 1e6;
    FactCalibrationData->Logarithmic = 1;
    // A point from an earlier run, far above the new data, which would spoil the final axis if it
    // stayed.
    win.VoltageChart->AddPoint(1, 1e3, 50.0);

    post(WM_THREAD_STATE, kStatePreparing, kRunFactoryCalibration);
    const TChartPanel& chart = *win.VoltageChart;
    EXPECT_TRUE(chart.IsBottomAxisLog());
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMin(), 100.0);
    EXPECT_DOUBLE_EQ(chart.GetBottomAxisMax(), 1e6);
    EXPECT_TRUE(chart.IsLeftAxisAutomatic());
    EXPECT_DOUBLE_EQ(chart.GetSeriesMaxY(1), 0.0) << "the last run's curves are cleared";

    // All points are stored before the first message goes out; each message then names one of them
    // by its index.
    fillCalibration(3);
    for (std::uint32_t i = 0; i < 3; ++i)
        post(WM_POINT_DATA, kFactoryPointStored, i);
    post(WM_THREAD_STATE, kStateFinishing, kRunFactoryCalibration);

    // Data from 1 (receiver) to 4 (source): 5 % of the span above, then 5 % of the new span below.
    EXPECT_FALSE(chart.IsLeftAxisAutomatic());
    // The span of 3 puts the maximum at 4.15. The span is then 3.15, so the minimum becomes 1 -
    // 0.1575 = 0.8425.
    EXPECT_DOUBLE_EQ(chart.GetLeftAxisMax(), 4.0 + 0.05 * 3.0);
    EXPECT_DOUBLE_EQ(chart.GetLeftAxisMin(), 1.0 - 0.05 * 3.15);
}

TEST_F(KyroWinTest, TheFrequencyScaleFollowsTheRun) {
    struct Case {
        std::uint8_t runMode;
        std::uint8_t factoryLogarithmic;
        std::vector<TSweepStage> stages;
        bool logarithmic;
    };
    // A factory calibration follows its own flag and ignores the stages, as the first two cases
    // show with stages that say the opposite. Other runs follow the stages, where one logarithmic
    // stage is enough, and ignore the factory flag, which the last case sets to 1.
    const std::vector<Case> cases = {
        {kRunFactoryCalibration, 0, {{10.0, 1e3, 1, 50}}, false},
        {kRunFactoryCalibration, 1, {{10.0, 1e3, 0, 50}}, true},
        {kRunMeasurement, 0, {{10.0, 1e3, 0, 50}, {1e3, 1e5, 0, 50}}, false},
        {kRunMeasurement, 0, {{10.0, 1e3, 0, 50}, {1e3, 1e5, 1, 50}}, true},
        {kRunZeroCalibration, 1, {{1e3, 1e5, 0, 50}}, false},
    };
    // The cases share one window and alternate between linear and logarithmic, so each has to
    // change the scale left by the one before. The limits checked after the loop belong to the
    // last case.
    for (const Case& c : cases) {
        FactCalibrationData->Logarithmic = c.factoryLogarithmic;
        measurement.Config.Stages = c.stages;
        post(WM_THREAD_STATE, kStatePreparing, c.runMode);
        EXPECT_EQ(win.VoltageChart->IsBottomAxisLog(), c.logarithmic)
            << int{c.runMode} << " " << int{c.factoryLogarithmic} << " " << c.stages.size();
    }
    // A measurement spans its set-up.
    EXPECT_DOUBLE_EQ(win.VoltageChart->GetBottomAxisMin(), 1e3);
    EXPECT_DOUBLE_EQ(win.VoltageChart->GetBottomAxisMax(), 1e5);
}

TEST_F(KyroWinTest, StoredPointsOfEveryRunArePlottedAndReplottedWhenTheSeriesIsFinished) {
    addPoint(measurement.Series, 2e3, 3.0, 1.5);
    addPoint(measurement.Series, 3e3, 5.0, 2.5);
    // The last argument is the index of the stored point. Just the second point is announced, so
    // the curve's minimum is 5 and not yet 3.
    post(WM_POINT_DATA, kMeasurementPointStored, 1);
    EXPECT_DOUBLE_EQ(win.VoltageChart->GetSeriesMinY(1), 5.0);

    // This stray point must vanish when the finished series is drawn again, which brings the
    // maximum of curve 2 down to 2.5.
    win.VoltageChart->AddPoint(2, 1e3, 99.0);
    post(WM_RUN_DONE, kMeasurementSeriesDone, 0);
    EXPECT_DOUBLE_EQ(win.VoltageChart->GetSeriesMinY(1), 3.0);
    EXPECT_DOUBLE_EQ(win.VoltageChart->GetSeriesMaxY(2), 2.5);
}

TEST_F(KyroWinTest, TheInstrumentSerialGoesIntoTheFactoryCalibrationOnlyInItsRun) {
    // The serial number travels as a number in the first parameter and the run mode in the second.
    // A measurement updates the window's run mode but must leave the calibration's serial empty.
    post(WM_DEVICE_READY, 4711, kRunMeasurement);
    EXPECT_EQ(FactCalibrationData->SerialNumber, "");
    EXPECT_EQ(win.RunMode(), kRunMeasurement);
    post(WM_DEVICE_READY, 31337, kRunFactoryCalibration);
    EXPECT_EQ(FactCalibrationData->SerialNumber, "31337");
}

TEST_F(KyroWinTest, ACompleteRunSavedAtTheEndBecomesTheCalibrationFileAndIsShown) {
    FactCalibrationData->Reset();
    fillCalibration(4);
    // Valid and DefaultFile start with the opposite of what is expected at the end, so the checks
    // can pass just through the save.
    FactCalibrationData->Valid = false;
    FactCalibrationData->DefaultFile = true;
    // A label in a hidden window is never visible, so without this the check on lblDefCalib would
    // prove nothing.
    win.show();
    // The answer is prepared first, because the question is asked while post delivers the message.
    dialogs.AnswerYesNo(true);

    post(WM_RUN_DONE, kFactoryRunEnded, 1);

    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Text, StrCaliDoneSave);
    EXPECT_TRUE(std::filesystem::exists(GetCalibrationFileName()));
    EXPECT_FALSE(std::filesystem::exists(GetCalibrationBackupFileName())) << "there was no file before";
    EXPECT_TRUE(FactCalibrationData->Valid);
    EXPECT_FALSE(win.lblDefCalib->isVisible());
    // Compared with the date the calibration holds after the save, so the test does not depend on
    // the clock.
    EXPECT_EQ(win.lblCaliDate->text().toStdString(), DateTimeToDisplayText(FactCalibrationData->Date));
}

TEST_F(KyroWinTest, ShowingTheWindowShowsTheCalibrationAndItsDefaultMark) {
    FactCalibrationData->Date = 45000.5;
    FactCalibrationData->DefaultFile = true;
    // Both labels are checked right after the show, with no bus message in between, so showing the
    // window has to fill them itself.
    win.show();
    EXPECT_EQ(win.lblCaliDate->text().toStdString(), DateTimeToDisplayText(45000.5));
    EXPECT_TRUE(win.lblDefCalib->isVisible());
}

TEST_F(KyroWinTest, RetriveWithoutAnInstrumentSaysSo) {
    // Takes the device thread away for this test, which stands for having no instrument.
    TSwappedGlobal<std::unique_ptr<TDeviceThread>> none{DevThread, nullptr};
    win.btnRetriveClick();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{StrDeviceNotConnected});
    // The date label stays empty, so the attempt ended with the message.
    EXPECT_EQ(win.lblScopeCaliDate->text(), "");
}

}  // namespace
