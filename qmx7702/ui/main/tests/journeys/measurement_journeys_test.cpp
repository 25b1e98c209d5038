// Measurements run from the measurement page through the whole program under the simulated
// instrument: the prompts answered as a user would, the save questions and the file dialog from a
// script, Pause and Stop pressed while the sweep goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/vk7simulation.h"
#include "core/tests/support/temp_dir.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/main/tests/journeys/journey_fixture.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/tests/support/auto_responder.h"

namespace {

// The script of answers has to be complete before run(), because run() presses Start and comes
// back only after the prompt, the sweep and the save questions are over.
TEST_F(MeasurementJourney, AManualMeasurementIsSavedAndOpenedAgain) {
    start();
    setManual("1 kHz", "100 kHz", "50", false);
    setSaving(page().rbAskSave);
    responder.Click(Prompt, "btnOK");
    dialogs.AnswerYesNo(true);
    const std::string path = MeasurementFolder + "t1.qvm";
    dialogs.AnswerSave(path);
    run();

    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(questions(), std::vector<std::string>{StrMeasDoneSave});
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    const TMeasurementData& measured = *TestData->GetMeasurement(0);
    EXPECT_EQ(measured.InstrumentSN, std::to_string(kSimulatedSerialNumber));
    ASSERT_EQ(measured.GetPointCount(), 50);
    // Both ends of the sweep are measured: the typed "1 kHz" is point 0 at 1e3 Hz and "100 kHz" is
    // point 49 at 1e5 Hz.
    EXPECT_DOUBLE_EQ(measured.GetPoint(0)->Frequency, 1e3);
    EXPECT_DOUBLE_EQ(measured.GetPoint(49)->Frequency, 1e5);
    for (std::int32_t i = 0; i < 50; ++i) {
        const TData& point = *measured.GetPoint(i);
        EXPECT_GE(point.ProcessedMagnitude, -60.0) << i;
        EXPECT_LT(point.ProcessedMagnitude, -39.17) << i;
        EXPECT_GT(point.ProcessedPhase, -28.65) << i;
        EXPECT_LE(point.ProcessedPhase, 0.0) << i;
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(TestData->NewMeasurementCount, 0);
    // The second notice is the one run() waits for after WM_RUN_DONE. It is 1 for a record that
    // stays; runs whose record is dropped end with 2 in the tests below.
    EXPECT_EQ(recordNotices(), (std::vector<std::uint32_t>{1, 1}));
    // parent_path() drops the file name and the separator before it, so the folder is expected
    // without a trailing slash.
    const std::string savedLine =
        "Saved \"t1.qvm\" in \"" + std::filesystem::path(path).parent_path().string() + "\"";
    EXPECT_EQ(window->sbMain->currentMessage().toStdString(), savedLine);

    // The values are copied out first, because opening the file replaces the document's records
    // and the reference measured must not be used after that.
    std::vector<std::pair<double, double>> points;
    for (std::int32_t i = 0; i < 50; ++i)
        points.emplace_back(measured.GetPoint(i)->Frequency, measured.GetPoint(i)->Magnitude);
    dialogs.AnswerOpen(path);
    window->miOpen->trigger();
    QApplication::processEvents();
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    const TMeasurementData& opened = *TestData->GetMeasurement(0);
    ASSERT_EQ(opened.GetPointCount(), 50);
    // EXPECT_DOUBLE_EQ allows only 4 units in the last place, so the file has to keep practically
    // the full precision of a double.
    for (std::int32_t i = 0; i < 50; ++i) {
        EXPECT_DOUBLE_EQ(opened.GetPoint(i)->Frequency, points[i].first) << i;
        EXPECT_DOUBLE_EQ(opened.GetPoint(i)->Magnitude, points[i].second) << i;
    }

    // File, Save says so too.
    window->sbMain->clearMessage();
    // The status line was emptied just before, so the same text can only come from this save. No
    // new file name is scripted for it.
    window->miSave->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window->sbMain->currentMessage().toStdString(), savedLine);
}

// With 400 points the sweep is still going on when the third point arrives and Stop is pressed.
TEST_F(MeasurementJourney, AStoppedRunLeavesNoRecordAndAsksNothing) {
    start();
    setManual("1 kHz", "100 kHz", "400", false);
    responder.Click(Prompt, "btnOK");
    // This is set up before run(), which does not return while the sweep lasts. The condition is
    // polled every 2 ms from the message loop and the action happens once.
    during([] { return measuredPoints(3); }, [&] { page().btnStop->click(); });
    run();

    EXPECT_EQ(runResult(), 2u);
    EXPECT_EQ(TestData->GetMeasurementCount(), 0);
    EXPECT_EQ(TestData->NewMeasurementCount, 0);
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(recordNotices(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(page().HisPanel().lblMeas->text(), "0");
    EXPECT_EQ(page().HisPanel().lblMeasT->text(), "0");
}

TEST_F(MeasurementJourney, DeletingTheRunningRecordInTheHistoryKeepsTheSavedOne) {
    start();
    measureAndSave("kept.qvm");
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    // The address is kept so that the end of the test can tell that the very same object survived,
    // not just that one record is left.
    const TMeasurementData* saved = TestData->GetMeasurement(0);

    setManual("1 kHz", "100 kHz", "400", false);
    responder.Click(Prompt, "btnOK");
    dialogs.AnswerYesNo(true);  // delete the shown measurement
    // Delete acts on the record shown, so the step to the next one has to come first; otherwise
    // the saved record would be the one deleted. Stop comes last, so the record disappears while
    // the sweep is still using it.
    during([] { return measuredPoints(3); }, [&] {
        page().pcMain->setCurrentIndex(TMeasurementPanel::HistoryTab);
        page().HisPanel().btnNextClick();
        page().HisPanel().btnDelete->click();
        page().btnStop->click();
    });
    // runResult() returns the first end of run it finds. Without forget() that would be the 1 of
    // the saved run, not the 2 of this one.
    forget();
    run();

    EXPECT_EQ(runResult(), 2u);
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    EXPECT_EQ(TestData->GetMeasurement(0), saved);
    EXPECT_EQ(TestData->NewMeasurementCount, 0);
    EXPECT_EQ(CurrentMeasurement, nullptr);
    // forget() clears only the broadcasts, not the dialog calls, so the question from
    // measureAndSave() is still first in the list.
    EXPECT_EQ(questions(), (std::vector<std::string>{StrMeasDoneSave, StrDelCrvFmFile}));
}

TEST_F(MeasurementJourney, AStoppedSequenceStepEndsTheSequenceAndOffersWhatWasMeasured) {
    start();
    for (int i = 0; i < 3; ++i) {
        TSequenceItem& item = TestData->Sequence.AddItem();
        item.Enabled = 1;
        // Only the middle step gets 400 points, which leaves time to stop it. The cast is there
        // because braces refuse to narrow an int that is not a constant.
        item.Config.Stages = {{1e3, 1e5, 1, static_cast<std::uint16_t>(i == 1 ? 400 : 50)}};
    }
    // The steps were added straight to the document, so the page has to be told to fill its grid
    // from them.
    page().FillSequenceGrid();
    page().pcMain->setCurrentIndex(TMeasurementPanel::SequenceTab);
    setSaving(page().rbAskSave);
    responder.Click(Prompt, "btnOK");
    responder.Click(Prompt, "btnOK");
    // The count includes the running record: 2 means that the first step is finished and the
    // second is being measured.
    during([] { return TestData->GetMeasurementCount() == 2 && measuredPoints(3); },
           [&] { page().btnStop->click(); });
    dialogs.AnswerYesNo(false);
    run();

    // Command 6 ends one step and 7 the whole sequence. Here that gives 6 with 1, 6 with 2, then 7
    // with 2; the third step never starts, so two prompts are answered.
    EXPECT_EQ(seen(WM_RUN_DONE).back(), std::pair(7u, 2u));
    std::vector<std::uint32_t> steps;
    for (const auto& [command, result] : seen(WM_RUN_DONE))
        if (command == 6)
            steps.push_back(result);
    EXPECT_EQ(steps, (std::vector<std::uint32_t>{1, 2}));
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    EXPECT_EQ(TestData->GetMeasurement(0)->GetPointCount(), 50);
    // Answering No to the save question leaves the first step's record in the document, still
    // counted as new.
    EXPECT_EQ(TestData->NewMeasurementCount, 1);
    EXPECT_EQ(questions(), std::vector<std::string>{StrPreMeasAvailSave});
    EXPECT_EQ(responder.Answered().size(), 2);
}

TEST_F(MeasurementJourney, NoSaveDropsTheMeasurementAndTheLiveRecord) {
    start();
    setManual("1 kHz", "100 kHz", "50", false);
    setSaving(page().rbNoSave);
    responder.Click(Prompt, "btnOK");
    run();

    // The result tells how the sweep ended, not what became of its record: it is 1 here although
    // the record is dropped and the last notice is 2.
    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(TestData->GetMeasurementCount(), 0);
    EXPECT_EQ(CurrentMeasurement, nullptr);
    EXPECT_EQ(recordNotices(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(questions().empty());
}

TEST_F(MeasurementJourney, AZeroCalibrationIsRunOnceAndThenUsedAgain) {
    start();
    setManual("1 kHz", "100 kHz", "50", true);
    setSaving(page().rbNoSave);
    QStringList titles;
    // The answer is given later, during run(), so button is captured by value; a reference to the
    // parameter would dangle by then. The title notes whether a previous calibration was on offer.
    const auto answer = [&](const char* button) {
        responder.Answer(Prompt, [&titles, button](QWidget& dialog) {
            auto& prompt = static_cast<TMeasPromptWin&>(dialog);
            titles << prompt.windowTitle() + (prompt.btnUseLast->isEnabled() ? " (last)" : "");
            dialog.findChild<QAbstractButton*>(button)->click();
        });
    };
    answer("btnOK");
    answer("btnOK");
    run();
    EXPECT_EQ(runResult(), 1u);
    EXPECT_TRUE(ZeroCalibrationData->Valid);
    EXPECT_EQ(ZeroCalibrationData->GetCount(), 50);

    // The run showed the Display tab; the user goes back to the same set-up.
    page().pcMain->setCurrentIndex(TMeasurementPanel::ManualTab);
    answer("btnUseLast");
    answer("btnOK");
    forget();
    run();
    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(titles, (QStringList{"Zero Calibration", "Measurement Connection", "Zero Calibration (last)",
                                   "Measurement Connection"}));

    page().pcMain->setCurrentIndex(TMeasurementPanel::ManualTab);
    // Cancelling the calibration prompt ends the run before the connection prompt, so the titles
    // grow from 4 to 5 only, and the earlier calibration stays valid.
    answer("bbtnCancel");
    forget();
    run();
    EXPECT_EQ(runResult(), 2u);
    EXPECT_EQ(titles.size(), 5);
    EXPECT_EQ(TestData->GetMeasurementCount(), 0);
    EXPECT_TRUE(ZeroCalibrationData->Valid);
}

TEST_F(MeasurementJourney, TheMeasurementPromptStartsByItselfWithAutoStart) {
    start({"/sim", "/as1"});
    setManual("1 kHz", "100 kHz", "50", true);
    setSaving(page().rbNoSave);
    std::vector<bool> timers;
    // The first pass answers the calibration prompt, which must wait for the user, and the second
    // the connection prompt, whose timer must be running.
    for (const bool measurement : {false, true}) {
        responder.Answer(Prompt, [&timers, measurement](QWidget& dialog) {
            auto& prompt = static_cast<TMeasPromptWin&>(dialog);
            timers.push_back(prompt.Timer2->isActive());
            // The prompt is the context object of the single shot, so the watchdog is dropped with
            // the prompt if that closes earlier.
            if (!measurement)
                prompt.btnOK->click();
            else  // watchdog: the timer should have clicked long before
                QTimer::singleShot(20000, &prompt, [&prompt] { prompt.reject(); });
        });
    }
    run();
    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(timers, (std::vector<bool>{false, true}));
}

TEST_F(MeasurementJourney, PauseHoldsTheSweepAndContinueFinishesIt) {
    start();
    setManual("1 kHz", "100 kHz", "50", false);
    setSaving(page().rbAskSave);
    responder.Click(Prompt, "btnOK");
    dialogs.AnswerYesNo(false);
    QString pausedCaption;
    int pausedInterval = 0;
    during([] { return measuredPoints(3); }, [&] {
        page().btnPause->click();
        // The caption follows the paused state through the bus; a watchdog lets the run go on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline is copied because it is a local of the outer action, which has returned
        // long before the last poll.
        during([&, deadline] {
            return (page().ThreadState() == kStatePaused && page().btnPause->text() == "Continue") ||
                   std::chrono::steady_clock::now() > deadline;
        }, [&] {
            // Caption and interval are read before the click, since the same button then continues
            // the sweep.
            pausedCaption = page().btnPause->text();
            pausedInterval = page().tmrElapsed->interval();
            page().btnPause->click();
        });
    });
    run();

    EXPECT_EQ(pausedCaption, "Continue");
    EXPECT_EQ(pausedInterval, 1000);
    EXPECT_EQ(runResult(), 1u);
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    EXPECT_EQ(TestData->GetMeasurement(0)->GetPointCount(), 50);
}

// Pressed while the sweep still prepares, Pause is kept: the sweep pauses after its first point,
// and the button and the menu item stay grey from the press until it has.
TEST_F(MeasurementJourney, PausePressedBeforeTheFirstPointHoldsTheSweepAfterIt) {
    start();
    setManual("20 Hz", "2 MHz", "50", false);
    setSaving(page().rbAskSave);
    responder.Click(Prompt, "btnOK");
    dialogs.AnswerYesNo(false);
    bool greyed = false;
    bool enabledWhilePausing = false;
    std::int32_t pointsWhenPaused = -1;
    QString pausedCaption;
    const auto continueOncePaused = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition also keeps watch: every poll until the pause samples the button and the
        // menu item. Free, grey, grey leaves enabledWhilePausing false, while grey followed by
        // free sets it; polls before the first grey do not count.
        during([&, deadline] {
            if (page().ThreadState() == kStatePaused)
                return page().btnPause->text() == "Continue";
            const bool grey = !page().btnPause->isEnabled() && !window->miMeasPause->isEnabled();
            enabledWhilePausing = enabledWhilePausing || (greyed && !grey);
            greyed = greyed || grey;
            return std::chrono::steady_clock::now() > deadline;
        }, [&] {
            // After a timeout without a pause nothing is clicked, as that could start a pause
            // nobody ends. pointsWhenPaused then stays -1 and the check below fails.
            if (page().ThreadState() != kStatePaused)
                return;
            pointsWhenPaused = CurrentMeasurement->GetPointCount();
            pausedCaption = page().btnPause->text();
            page().btnPause->click();
        });
    };
    // The thread settles for half a second in its preparation: the press comes before any point.
    const auto preparing = [this] {
        // The page learns the state through the bus and can lag behind, so the thread itself is
        // asked as well.
        return page().ThreadState() == kStatePreparing && DevThread->GetState() == kStatePreparing;
    };
    during(preparing, [&] {
        // What the page broadcast on entering the preparation reaches the button first.
        during([&] { return page().btnPause->isEnabled() || page().ThreadState() != kStatePreparing; }, [&] {
            // click() does nothing on a disabled button, hence the wait for it to be enabled.
            page().btnPause->click();
            continueOncePaused();
        });
    });
    run();

    EXPECT_TRUE(greyed) << "the press is shown as taken";
    EXPECT_FALSE(enabledWhilePausing);
    EXPECT_EQ(pausedCaption, "Continue");
    EXPECT_EQ(pointsWhenPaused, 1);
    EXPECT_EQ(runResult(), 1u);
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    // All 50 points are there, so the early pause cost the sweep none.
    EXPECT_EQ(TestData->GetMeasurement(0)->GetPointCount(), 50);
}

}  // namespace
