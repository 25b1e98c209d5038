/*
 * Runs simulated sweeps with the main window open and checks how the run and the closing of the
 * window affect each other. A test puts a measurement into TestData and makes it the current one,
 * then RunMeasurement works through it and returns the result, calling the pump so that the window
 * can handle its messages meanwhile. Test code can act in the middle of a run only from inside
 * that pump.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <cstdint>
#include <functional>

#include "core/base/messages.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/measurement.h"
#include "ui/measurement/qtmessagepump.h"
#include "ui/main/tests/start_prompt.h"
#include "ui/main/tests/mainwin_fixture.h"

namespace {

// The Qt pump with a look at each turn.
class TWatchedPump : public TMessagePump {
  public:
    explicit TWatchedPump(std::function<void()> watch) : watch_(std::move(watch)) {}
    void ProcessMessages() override {
        pump_.ProcessMessages();
        // Runs after the events of this turn, so the watcher sees the state they left behind.
        watch_();
    }

  private:
    TQtMessagePump pump_;
    std::function<void()> watch_;
};

class PointChain : public MainWindowTest {
  protected:
    // Adds a measurement of one stage with the given number of points and makes it current.
    // TMeasurement is handed only a prompt and a pump, so CurrentMeasurement must be set before a
    // run. The measurement belongs to TestData, and the reference is good only as long as it stays
    // there.
    TMeasurementData& newMeasurement(std::uint16_t points) {
        TMeasConfig config;
        config.SetStages({{1000.0, 100000.0, 1, points}});
        TestData->AddMeasurement(TMeasInfo{}, config);
        CurrentMeasurement = TestData->GetLastMeasurement();
        return *CurrentMeasurement;
    }
    TStartPrompt prompt;
};

TEST_F(PointChain, AMeasurementRunsThroughTheMainWindow) {
    create();
    show();
    TMeasurementData& measurement = newMeasurement(20);
    TQtMessagePump pump;
    TMeasurement run(prompt, pump);
    EXPECT_EQ(run.RunMeasurement(), kResultDone);
    ASSERT_EQ(measurement.GetPointCount(), 20);
    // The simulated receiver keeps one gain for the run, and no calibration corrects it.
    const double first = measurement.GetPoint(0)->ProcessedMagnitude;
    // The level is bounded only roughly; the points are then held to within 0.05 of the first one.
    EXPECT_GE(first, -60.0);
    EXPECT_LT(first, -39.17);
    for (std::int32_t i = 0; i < measurement.GetPointCount(); ++i)
        EXPECT_NEAR(measurement.GetPoint(i)->ProcessedMagnitude, first, 0.05) << "point " << i;
    // The thread's last state change may still be on its way.
    EXPECT_TRUE(waitFor([&] { return window->ThreadState() == kStateStandby; }));
    EXPECT_TRUE(window->miFile->menuAction()->isEnabled());
}

TEST_F(PointChain, ClosingWaitsForTheRunAndThenAsksAboutTheNewMeasurement) {
    TMainWin& win = create();
    show();
    newMeasurement(200);
    // Starts as true so that the test fails if the pump never gets to try the close.
    bool closedDuringRun = true;
    TWatchedPump pump([&] {
        // Acts only while the sweep is measuring and no stop has been requested; the request made
        // below keeps later turns from closing again.
        if (DevThread->GetState() != kStateMeasuring || DevThread->IsStopRequested())
            return;
        // The close has to come before the stop request, since it is to be refused because of a
        // running sweep.
        closedDuringRun = win.close();
        DevThread->RequestStop(true);
    });
    TMeasurement run(prompt, pump);
    EXPECT_EQ(run.RunMeasurement(), kResultStopped);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_EQ(messages(), std::vector<std::string>{StrStopMeasFirst});

    // Marks one measurement as unsaved, which makes the close ask. Answering no drops it, so the
    // count falls to 0 and the window closes.
    TestData->NewMeasurementCount = 1;
    dialogs.AnswerYesNo(false);
    EXPECT_TRUE(win.close());
    EXPECT_EQ(dialogs.Calls().back().Text, StrLastMeasNotSaved);
    EXPECT_EQ(TestData->GetMeasurementCount(), 0);
}

// Saying yes and then leaving the save dialog must not lose data: the close is refused, and both
// the measurement and its unsaved mark stay.
TEST_F(PointChain, ANewMeasurementWhoseSaveFailsKeepsTheWindowOpen) {
    TMainWin& win = create();
    newMeasurement(5);
    TestData->NewMeasurementCount = 1;
    dialogs.AnswerYesNo(true);
    dialogs.AnswerSave(std::nullopt);  // the save dialog is cancelled
    EXPECT_FALSE(win.close());
    EXPECT_EQ(TestData->GetMeasurementCount(), 1);
    EXPECT_EQ(TestData->NewMeasurementCount, 1);
}

}  // namespace
