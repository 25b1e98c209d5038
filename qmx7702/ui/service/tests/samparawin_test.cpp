// The sampling-parameter window: one point per chart for every point value the thread hands over,
// and a fresh start with each run.
#include "ui/service/samparawin.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <cmath>
#include <memory>
#include <utility>

#include "core/base/messagebus.h"
#include "core/base/swappedglobal.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/pointhandlers.h"
#include "core/sweep/runmode.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/busreceiver.h"

namespace {

// Drives the window through broadcast messages alone: a test fills the global ScopeData, posts a
// message and reads the outcome back from the series and axis limits of the charts. The fixture
// puts its own measurement behind CurrentMeasurement, so a test can set the stages of a run
// without a document. The receiver is registered in the constructor and unregistered in the
// destructor body, while the window still exists. Points go in with pointValue, and a run starts
// with a kStatePreparing message.
class SamParaWinTest : public testing::Test {
  protected:
    SamParaWinTest() { win.Receiver->Register(); }
    ~SamParaWinTest() override { win.Receiver->Unregister(); }

    static void post(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam) {
        BroadcastMessage(topic, wparam, lparam);
        // No event loop runs in these tests, so posted events are delivered here by hand. The
        // repeated rounds leave room for events that a handler posts in its turn.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    // Clears ScopeData first, so nothing is left over from an earlier point. The values differ
    // from one another, so a page that plots the wrong field is noticed.
    static void pointValue(double frequency, double rampTime) {
        ScopeData = {};
        ScopeData.Frequency = frequency;
        ScopeData.Resolution = 14;
        ScopeData.SamplesPerRecord = 120.5;
        ScopeData.Periods = 6;
        ScopeData.SamplesPerPeriod = 20.25;
        ScopeData.SampleFrequency = 2e5;
        ScopeData.Averages = 3;
        ScopeData.RampTime = rampTime;
        ScopeData.SourceRange = 8.0;
        ScopeData.ReceiverRange = 0.8;
        post(WM_POINT_DATA, kPointReady, 0);
    }

    // The order of these members matters: the measurement must exist before current_ points to it,
    // and the window is destroyed first, while CurrentMeasurement is still valid.
    TMeasurementData measurement;
    TSwappedGlobal<TMeasurementData*> current_{CurrentMeasurement, &measurement};
    TSamParaWin win;
};

TEST_F(SamParaWinTest, EveryPageGetsItsValueOfThePoint) {
    pointValue(1e4, 0.02);
    // In the order of the pages. The ramp time goes in as 0.02 s and is plotted in milliseconds,
    // hence 20.
    const double expected[TSamParaWin::PageCount] = {14.0, 120.5, 6.0, 20.25, 2e5, 3.0, 20.0, 8.0};
    for (std::size_t page = 0; page < TSamParaWin::PageCount; ++page) {
        // An equal maximum and minimum show that the curve holds no other value.
        EXPECT_DOUBLE_EQ(win.Chart(page)->GetSeriesMaxY(1), expected[page]) << page;
        EXPECT_DOUBLE_EQ(win.Chart(page)->GetSeriesMinY(1), expected[page]) << page;
    }
    // The second curve of this page is the receiver range, the first is the source range.
    EXPECT_DOUBLE_EQ(win.Chart(TSamParaWin::InputRangePage)->GetSeriesMaxY(2), 0.8);
    // Not a point value: nothing more.
    post(WM_POINT_DATA, kPointComplete, 0);
    post(WM_POINT_DATA, kMeasurementPointStored, 0);
    EXPECT_DOUBLE_EQ(win.Chart(TSamParaWin::RampTimePage)->GetSeriesMaxY(1), 20.0);
}

TEST_F(SamParaWinTest, OnlyTheInputRangePageHasTwoCurvesAndALegend) {
    for (std::size_t page = 0; page < TSamParaWin::PageCount; ++page) {
        const bool inputRange = page == TSamParaWin::InputRangePage;
        EXPECT_EQ(win.Chart(page)->CountVisibleSeries(), inputRange ? 2 : 1) << page;
        EXPECT_EQ(win.Chart(page)->plotForTests()->legend->visible(), inputRange) << page;
    }
    const QCPLegend& legend = *win.Chart(TSamParaWin::InputRangePage)->plotForTests()->legend;
    ASSERT_EQ(legend.itemCount(), 2);
}

TEST_F(SamParaWinTest, ARunStartsFreshChartsOverItsRangeAndTheStartUpMessageChangesNothing) {
    pointValue(1e4, 0.5);
    post(WM_SYSTEM_STATE, kSystemStarted, 0);
    EXPECT_DOUBLE_EQ(win.Chart(TSamParaWin::RampTimePage)->GetSeriesMaxY(1), 500.0);

    // Must be set before the message, because the frequency axes take their limits, 1e3 and 1e5,
    // from the stage when the run is prepared.
    measurement.Config.Stages = {{1e3, 1e5, 1, 50}};
    post(WM_THREAD_STATE, kStatePreparing, kRunMeasurement);
    EXPECT_EQ(win.ThreadState(), kStatePreparing);
    EXPECT_EQ(win.RunMode(), kRunMeasurement);
    for (std::size_t page = 0; page < TSamParaWin::PageCount; ++page) {
        // An emptied series reports 0 as its maximum.
        EXPECT_DOUBLE_EQ(win.Chart(page)->GetSeriesMaxY(1), 0.0) << page;
        EXPECT_DOUBLE_EQ(win.Chart(page)->GetBottomAxisMin(), 1e3) << page;
        EXPECT_DOUBLE_EQ(win.Chart(page)->GetBottomAxisMax(), 1e5) << page;
    }
    EXPECT_DOUBLE_EQ(win.Chart(TSamParaWin::InputRangePage)->GetSeriesMaxY(2), 0.0);
}

// A factory calibration chooses parameters beyond the usual ranges, or on their edges where the
// axis would hide them: each axis widens by round steps to hold them inside, and the next run
// starts on the usual ranges again.
TEST_F(SamParaWinTest, AxesWidenToHoldValuesBeyondTheirRangesUntilTheNextRun) {
    const auto range = [this](std::size_t page) {
        return std::pair(win.Chart(page)->GetLeftAxisMin(), win.Chart(page)->GetLeftAxisMax());
    };
    using Range = std::pair<double, double>;
    const Range usual[TSamParaWin::PageCount] = {{10, 20}, {0, 200}, {0, 15},  {0, 100},
                                                 {100, 1e8}, {1, 8},  {10, 1000}, {0, 20}};
    for (std::size_t page = 0; page < TSamParaWin::PageCount; ++page)
        EXPECT_EQ(range(page), usual[page]) << page;
    EXPECT_EQ(win.Chart(TSamParaWin::RampTimePage)->plotForTests()->yAxis->label(), "Amplitude Ramp Time [ms]");

    // An ordinary point comes first. The fields changed below are then posted again at the same
    // frequency.
    pointValue(1e4, 0.02);
    ScopeData.SamplesPerRecord = 10000;
    ScopeData.RampTime = 0.0;
    ScopeData.SourceRange = 40.0;
    ScopeData.ReceiverRange = 0.2;
    ScopeData.SampleFrequency = 4e8;
    ScopeData.Periods = 17;
    post(WM_POINT_DATA, kPointReady, 0);
    // The axis must hold both curves, so 80 on the receiver's decides it, not 40 on the source's.
    // The ramp of 4.2 ms is below the usual 10 but already inside the widened axis, which
    // therefore stays.
    ScopeData.ReceiverRange = 80.0;
    ScopeData.RampTime = 0.0042;
    post(WM_POINT_DATA, kPointReady, 0);
    // A value on the edge counts as hidden: 10000 needs 11000, 17 needs 18 and 80 needs 90. The
    // sample frequency goes up to the next power of ten, from 4e8 to 1e9.
    EXPECT_EQ(range(TSamParaWin::RecordsPage), Range(0, 11000));
    EXPECT_EQ(range(TSamParaWin::WavesPage), Range(0, 18));
    EXPECT_EQ(range(TSamParaWin::SampleFrequencyPage), Range(100, 1e9));
    EXPECT_EQ(range(TSamParaWin::RampTimePage), Range(-100, 1000)) << "no ramp stands above the axis";
    EXPECT_EQ(range(TSamParaWin::InputRangePage), Range(0, 90));
    EXPECT_EQ(range(TSamParaWin::ResolutionPage), usual[TSamParaWin::ResolutionPage]);
    EXPECT_EQ(range(TSamParaWin::AveragePage), usual[TSamParaWin::AveragePage]);

    measurement.Config.Stages = {{1e3, 1e5, 1, 50}};
    post(WM_THREAD_STATE, kStatePreparing, kRunMeasurement);
    for (std::size_t page = 0; page < TSamParaWin::PageCount; ++page)
        EXPECT_EQ(range(page), usual[page]) << page;
}

// The pages are charts on tabs: one that was hidden while its points came is labelled for the
// size it is shown at.
TEST_F(SamParaWinTest, AChartFilledWhileHiddenIsLabelledAtItsShownSize) {
    win.resize(900, 560);
    measurement.Config.Stages = {{1e3, 2e6, 1, 50}};
    post(WM_THREAD_STATE, kStatePreparing, kRunMeasurement);
    for (int i = 0; i < 50; ++i) {
        // Geometric steps from 1e3 at i = 0 to 2e6 at i = 49. The second post below repeats the
        // frequency with a sample frequency that climbs from 1e5 to 1e7.
        pointValue(1e3 * std::pow(2000.0, i / 49.0), 0.02);
        ScopeData.SampleFrequency = 1e5 * std::pow(100.0, i / 49.0);
        post(WM_POINT_DATA, kPointReady, 0);
    }
    // Switched after the points have come, so that the page is filled while hidden.
    win.pcMain->setCurrentIndex(TSamParaWin::SampleFrequencyPage);
    // Grabbing lays out and paints the window without showing it, so the tick labels read below
    // belong to the final size.
    const QImage shot = win.grab().toImage();
    const QCustomPlot& plot = *win.Chart(TSamParaWin::SampleFrequencyPage)->plotForTests();
    EXPECT_GE(plot.yAxis->tickVectorLabels().size(), 3) << plot.yAxis->tickVectorLabels().join(" ").toStdString();
    EXPECT_GE(plot.xAxis->tickVectorLabels().size(), 3) << plot.xAxis->tickVectorLabels().join(" ").toStdString();
}

}  // namespace
