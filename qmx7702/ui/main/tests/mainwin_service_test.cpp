// The main window in service mode: the service window comes with it, from the command line or
// later from the about box, and "KRYO" shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <string>

#include "core/base/messagebus.h"
#include "core/base/programswitches.h"
#include "core/base/topics.h"
#include "core/calibration/factcalibrationdata.h"
#include "ui/chart/chartpanel.h"
#include "ui/main/tests/mainwin_fixture.h"
#include "ui/service/kyrowin.h"
#include "ui/service/samparawin.h"

namespace {

using MainWindowServiceMode = MainWindowTest;

// The start-up message gives the scope chart its blank title line.
bool initialised(const TKyroWin& kyro) {
    // A single space is still a title line, so this differs from a chart with no titles at all.
    return kyro.ScopeChart->TitleLines() == QStringList{" "};
}

// The window is made hidden at start-up and must keep handling messages in that state, or it would
// show old values when opened.
TEST_F(MainWindowServiceMode, KryoShowsTheServiceWindowWhichFollowsTheBusWhileHidden) {
    TMainWin& win = create({"/sim", "/8047"});
    show();
    ASSERT_NE(win.KyroWin(), nullptr);
    // The reference stays valid through the close below because closing does not destroy the
    // window.
    TKyroWin& kyro = *win.KyroWin();
    EXPECT_TRUE(win.miKyro->isVisible());
    EXPECT_TRUE(initialised(kyro));
    EXPECT_FALSE(kyro.isVisible());

    win.miKyro->trigger();
    EXPECT_TRUE(kyro.isVisible());
    EXPECT_EQ(kyro.windowTitle(), "KYRO");
    kyro.close();
    EXPECT_FALSE(kyro.isVisible());
    ASSERT_EQ(win.KyroWin(), &kyro) << "closing only hides it";

    BroadcastMessage(WM_DEVICE_READY, 8047, 1);
    BroadcastMessage(WM_THREAD_STATE, 0, 2);
    // Broadcasts are handled in the event loop, so nothing may be checked before this call. The
    // number 8047 then arrives as the serial text "8047", and the second value of the state
    // message, 2, as the run mode.
    QApplication::processEvents();
    EXPECT_EQ(FactCalibrationData->SerialNumber, "8047");
    EXPECT_EQ(kyro.SamParaWin->RunMode(), 2);

    win.miKyro->trigger();
    EXPECT_TRUE(kyro.isVisible());
}

TEST_F(MainWindowServiceMode, SwitchedOnLaterTheServiceWindowIsMadeOnceAndToldToInitialiseDirectly) {
    TMainWin& win = create({"/sim"});
    show();
    EXPECT_EQ(win.KyroWin(), nullptr);
    EXPECT_FALSE(win.miKyro->isVisible());
    win.miKyro->trigger();  // nothing to show

    ServiceMode = true;
    // Reading throws away what start-up sent on this topic, so the empty check further down covers
    // only the switch to service mode.
    broadcast(WM_SYSTEM_STATE);
    deliver(WM_SYSTEM_STATE, kSystemServiceMode, 0);
    // The new windows get their start-up message through the event loop; without this turn the
    // scope chart would have no title line yet.
    QApplication::processEvents();
    ASSERT_NE(win.KyroWin(), nullptr);
    TKyroWin* kyro = win.KyroWin();
    EXPECT_TRUE(win.miKyro->isVisible());
    EXPECT_TRUE(initialised(*kyro));
    EXPECT_TRUE(broadcast(WM_SYSTEM_STATE).empty()) << "posted to the new windows, not broadcast";

    BroadcastMessage(WM_THREAD_STATE, 0, 3);
    QApplication::processEvents();
    EXPECT_EQ(kyro->RunMode(), 3);
    EXPECT_EQ(kyro->SamParaWin->RunMode(), 3);

    // A repeated message must find the existing window; the same pointer shows that no second one
    // was made.
    deliver(WM_SYSTEM_STATE, kSystemServiceMode, 0);
    EXPECT_EQ(win.KyroWin(), kyro);
}

}  // namespace
