/*
 * Drives one main window from two sides, by triggering its menu items and by handing it bus
 * messages, and checks menus, pages, globals, message boxes and outgoing messages. What the window
 * sends is read with broadcast(), which holds messages for one topic and gives them up on reading,
 * so a second read shows only what came since. Messages handed in with deliver() do not appear
 * there. Where a real bus broadcast or the socket is used, the effect arrives through the event
 * loop and the test has to wait for it.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/sweep/devicethread.h"
#include "ui/chart/chartsettings.h"
#include "ui/main/messagetext.h"
#include "ui/main/tests/mainwin_fixture.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/measurement/measurementpanel.h"

namespace {

using MainWindowHandlers = MainWindowTest;

// Keeps the order of the items, so a whole menu group can be compared with one vector of equal
// values. The pointers must not be null.
std::vector<bool> visibility(const std::vector<QAction*>& items) {
    std::vector<bool> visible;
    for (const QAction* item : items)
        visible.push_back(item->isVisible());
    return visible;
}

// A page change has two halves: the menu item sets ApplicationPage and broadcasts, and the menus
// and the page widget are checked only after the page-shown message has been delivered.
TEST_F(MainWindowHandlers, TheMenusFollowThePageAndTheThreadState) {
    TMainWin& win = create();
    show();
    const std::vector<QAction*> measurementItems{win.miNewTemp, win.miMeasStart, win.miMeasPause, win.miMeasStop};
    const std::vector<QAction*> analysisItems{win.miAnaAddCurve,  win.miAnaRemCurve,   win.miAnaCursors,
                                              win.miAnaDifference, win.miAnaCoherence, win.miAnaProcessing,
                                              win.miAnaComparison};
    EXPECT_EQ(visibility(measurementItems), std::vector<bool>(4, true));
    EXPECT_EQ(visibility(analysisItems), std::vector<bool>(7, false));
    EXPECT_TRUE(win.miMeasurement->isChecked());
    EXPECT_EQ(win.Pages->currentWidget(), win.pnlMeasurement);

    // The first value is the thread state and the second the run mode. Measuring locks the File
    // menu while the measurement page is shown.
    deliver(WM_THREAD_STATE, kStateMeasuring, 3);
    EXPECT_EQ(win.ThreadState(), kStateMeasuring);
    EXPECT_EQ(win.RunMode(), 3);
    EXPECT_FALSE(win.miFile->menuAction()->isEnabled());

    win.miAnalysis->trigger();
    EXPECT_EQ(ApplicationPage, 1);
    const auto changed = broadcast(WM_PAGE_CHANGED);
    // Stops the test here if nothing was sent, because the next line reads the first element.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wparam, kAnalysisPageShown);
    deliver(WM_PAGE_CHANGED, kAnalysisPageShown, 0);
    EXPECT_EQ(visibility(measurementItems), std::vector<bool>(4, false));
    EXPECT_EQ(visibility(analysisItems), std::vector<bool>(7, true));
    // No new thread state has come since kStateMeasuring, so the File menu depends on the page as
    // well as on the state: a run does not lock it on the analysis page.
    EXPECT_TRUE(win.miFile->menuAction()->isEnabled());
    EXPECT_EQ(win.Pages->currentWidget(), win.pnlAnalysis);
    EXPECT_FALSE(win.miMeasurement->isChecked());

    deliver(WM_SWITCH_PAGE, kSwitchToMeasurement, 0);
    EXPECT_EQ(ApplicationPage, 0);
    // With the page number back at 0, standby must leave the File menu usable on the measurement
    // side too.
    deliver(WM_THREAD_STATE, kStateStandby, 3);
    EXPECT_TRUE(win.miFile->menuAction()->isEnabled());
}

TEST_F(MainWindowHandlers, ControlTopicsEnableItemsAndSetThePauseCaption) {
    TMainWin& win = create();
    // One topic carries both switches and requests: the first value names the item, the second
    // says what is meant. A receiver therefore has to look at the second value before it touches
    // the item.
    deliver(WM_MEASURE_CONTROL, kMeasureStart, kControlDisable);
    EXPECT_FALSE(win.miMeasStart->isEnabled());
    deliver(WM_MEASURE_CONTROL, kMeasureStart, kControlFromPage);  // a run request, not a switch
    EXPECT_FALSE(win.miMeasStart->isEnabled());
    deliver(WM_MEASURE_CONTROL, kMeasureStart, kControlEnable);
    EXPECT_TRUE(win.miMeasStart->isEnabled());
    // For the caption the second value is a flag, not a control code: 1 gives "Continue" and 0
    // gives "Pause".
    deliver(WM_MEASURE_CONTROL, kMeasurePauseCaption, 1);
    EXPECT_EQ(win.miMeasPause->text(), "Continue");
    deliver(WM_MEASURE_CONTROL, kMeasurePauseCaption, 0);
    EXPECT_EQ(win.miMeasPause->text(), "Pause");
    deliver(WM_ANALYSIS_CONTROL, kAnalysisComparison, kControlDisable);
    EXPECT_FALSE(win.miAnaComparison->isEnabled());

    win.miMeasStop->trigger();
    // Exactly one message is expected although several were delivered on this topic above, since
    // only the window's own sending counts. kControlFromMenu marks it as coming from the menu and
    // not from the page.
    const auto stop = broadcast(WM_MEASURE_CONTROL);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0], (BusMessage{WM_MEASURE_CONTROL, kMeasureStop, kControlFromMenu}));
}

// Finished and stopped runs stay silent. The same kResultRemoved is silent for a sequence step but
// shows a box for the whole sequence, so the kind of ending decides along with the result.
TEST_F(MainWindowHandlers, RunFailuresShowTheirBox) {
    create();
    deliver(WM_RUN_DONE, kSingleRunEnded, kResultDone);
    deliver(WM_RUN_DONE, kSingleRunEnded, kResultStopped);
    deliver(WM_RUN_DONE, kSequenceStepEnded, kResultRemoved);  // not a run that ends here
    EXPECT_TRUE(messages().empty());

    deliver(WM_RUN_DONE, kSequenceEnded, kResultRemoved);
    deliver(WM_RUN_DONE, kFactoryRunEnded, kResultHandOverTimeout);
    deliver(WM_RUN_DONE, kSingleRunEnded, kResultDeviceError);
    std::int32_t code = 0;
    std::string name;
    // The box for a device error quotes the thread's last status, so the expected text is built
    // from the same code and name instead of fixed values.
    DevThread->GetLastStatus(code, name);
    EXPECT_EQ(messages(), (std::vector<std::string>{StrDeviceRemoved, StrThreadTimeout,
                                                     FillMessage(StrDeviceUnknowError, {std::to_string(code), name})}));
}

TEST_F(MainWindowHandlers, ColoursAreResetAndChosen) {
    create();
    // ChartBackground picks the row of DefaultCurveColors. Both colour settings first get values
    // of their own, so that a reset which did nothing would show.
    ChartBackground = 1;
    MeasurementCurveColor = 0x123456;
    AnalysisCurveColors.fill(0x654321);
    deliver(WM_CHART_COLOR, kSchemeChanged, 0);
    // The measurement curve takes the first colour of the row, while the analysis curves take the
    // row as a whole.
    EXPECT_EQ(MeasurementCurveColor, DefaultCurveColors[1][0]);
    EXPECT_EQ(AnalysisCurveColors, DefaultCurveColors[1]);
    EXPECT_EQ(broadcast(WM_CHART_COLOR),
              std::vector<BusMessage>{(BusMessage{WM_CHART_COLOR, kSchemeApplied, 0})});

    dialogs.AnswerColor(QColor(0x10, 0x20, 0x30));
    // Curves are numbered from 1 in messages and from 0 in the array, so curve 3 changes element
    // 2; the answering message carries 3 again.
    deliver(WM_CHART_COLOR, kAskAnalysisColor, 3);
    EXPECT_EQ(AnalysisCurveColors[2], RGBColor(0x10, 0x20, 0x30));
    EXPECT_EQ(broadcast(WM_CHART_COLOR),
              std::vector<BusMessage>{(BusMessage{WM_CHART_COLOR, kAnalysisColorChanged, 3})});

    // A colour dialog closed without a choice must change nothing and announce nothing.
    dialogs.AnswerColor(std::nullopt);
    deliver(WM_CHART_COLOR, kAskMeasurementColor, 0);
    EXPECT_EQ(MeasurementCurveColor, DefaultCurveColors[1][0]);
    EXPECT_TRUE(broadcast(WM_CHART_COLOR).empty());

    deliver(WM_CHART_COLOR, kAskAnalysisColor, 11);  // no such curve: no dialog
    // Restoring the analysis defaults must leave the measurement colour alone, which this value
    // shows. Curve 3 still has the colour chosen above, so the comparison with the full row also
    // proves the reset.
    MeasurementCurveColor = 0x123456;
    deliver(WM_CHART_COLOR, kAskDefaultAnalysisColors, 0);
    EXPECT_EQ(AnalysisCurveColors, DefaultCurveColors[1]);
    EXPECT_EQ(MeasurementCurveColor, 0x123456u);
    EXPECT_EQ(broadcast(WM_CHART_COLOR),
              std::vector<BusMessage>{(BusMessage{WM_CHART_COLOR, kDefaultAnalysisColorsRestored, 0})});
    // The scheme is a global that outlives this window, so it is put back to 0 for the tests that
    // follow.
    ChartBackground = 0;
}

TEST_F(MainWindowHandlers, HelpWithoutItsFileNamesThePath) {
    TMainWin& win = create();
    win.miInstruction->trigger();
    // The file name is joined to the folder with no separator in between. The test relies on the
    // manual not lying beside the test program.
    EXPECT_EQ(messages(), std::vector<std::string>{FillMessage(StrFileMissing, {GetExeFolder() + "QMX7702.pdf"})});
}

TEST_F(MainWindowHandlers, ARemovedDeviceOnTheSocketAsksForReinitialisation) {
    TMainWin& win = create();
    // Taking the flag also clears it. It is set at the start, and unless it were used up here the
    // wait below would succeed before the record had any effect.
    EXPECT_TRUE(DevThread->TakeReinitNeeded());
    EXPECT_FALSE(DevThread->TakeReinitNeeded());
    // A record is three 32-bit words, 12 bytes in all, with the message number first.
    const std::array<std::uint32_t, 3> record{WM_DEVICE_REMOVED, 1, 12345};
    ASSERT_EQ(::send(win.NotifyWindow(), record.data(), sizeof record, 0), static_cast<ssize_t>(sizeof record));
    EXPECT_TRUE(waitFor([] { return DevThread->TakeReinitNeeded(); }));

    // Other library messages and short records change nothing.
    const std::array<std::uint32_t, 3> added{2363, 1, 12345};
    ::send(win.NotifyWindow(), added.data(), sizeof added, 0);
    ::send(win.NotifyWindow(), record.data(), 8, 0);
    // That nothing happens cannot be waited for, so the event loop gets twenty passes with a limit
    // of 5 ms each. The short record is the first 8 of the 12 bytes and begins with the removal
    // number, so its length alone must keep it from setting the flag.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(DevThread->TakeReinitNeeded());
}

TEST_F(MainWindowHandlers, FileCommandsBroadcastOnlyWhenTheyWork) {
    TMainWin& win = create();
    win.miNew->trigger();
    EXPECT_EQ(broadcast(WM_TEST_COMMAND),
              std::vector<BusMessage>{(BusMessage{WM_TEST_COMMAND, kCommandNew, 0})});
    // An open dialog closed without a file must send no command.
    dialogs.AnswerOpen(std::nullopt);
    win.miOpen->trigger();
    EXPECT_TRUE(broadcast(WM_TEST_COMMAND).empty());

    win.miAnalysis->trigger();
    // The same New item now sends on the analysis topic, straight after the page item was
    // triggered and without a page-changed message being delivered in between.
    win.miNew->trigger();
    EXPECT_EQ(broadcast(WM_ANALYSIS_COMMAND),
              std::vector<BusMessage>{(BusMessage{WM_ANALYSIS_COMMAND, kCommandNew, 0})});
    win.miNewTemp->trigger();  // the measurement page's only
    EXPECT_TRUE(broadcast(WM_TEST_COMMAND).empty());
}

}  // namespace

namespace {

TEST_F(MainWindowHandlers, TheMeasurementPageFillsItsPlaceAndTheStartItemFollowsItsRule) {
    TMainWin& win = create();
    show();
    ASSERT_NE(win.MeasurementPanel, nullptr);
    EXPECT_TRUE(win.pnlMeasurement->isAncestorOf(win.MeasurementPanel));
    EXPECT_EQ(win.MeasurementPanel->size(), win.pnlMeasurement->size());

    // The Start item follows the tab only once messages have been handled, hence the waits; when
    // it has changed, the page's own button must agree with it.
    win.MeasurementPanel->pcMain->setCurrentIndex(TMeasurementPanel::ManualTab);
    EXPECT_TRUE(waitFor([&] { return win.miMeasStart->isEnabled(); }));
    EXPECT_TRUE(win.MeasurementPanel->btnStart->isEnabled());
    win.MeasurementPanel->pcMain->setCurrentIndex(TMeasurementPanel::SetupTab);
    EXPECT_TRUE(waitFor([&] { return !win.miMeasStart->isEnabled(); }));
    EXPECT_FALSE(win.MeasurementPanel->btnStart->isEnabled());

    // The page's Pause caption reaches the menu too.
    BroadcastMessage(WM_THREAD_STATE, kStatePaused, 3);
    // The state was broadcast and not delivered to the window alone, so the text changes only
    // after the event loop has passed the messages on.
    EXPECT_TRUE(waitFor([&] { return win.miMeasPause->text() == "Continue"; }));
    EXPECT_TRUE(win.miMeasPause->isEnabled());
}

}  // namespace
