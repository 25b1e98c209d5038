/*
 * Drives the about box, the logo panel and the splash window through their widgets and checks what
 * they show. An access code is judged by the messages arriving at a QueueReceiver and by the
 * global ServiceMode. The about box runs modally, so an AutoResponder is set up first and carries
 * out the test's steps while exec waits. ServiceMode and InstrumentSerial outlive a single window,
 * which is why they are reset around the tests.
 */
#include "ui/dialogs/aboutwin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/instrumentserial.h"
#include "core/base/queuereceiver.h"
#include "core/base/programswitches.h"
#include "core/base/topics.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/logopanel.h"
#include "ui/dialogs/splashwin.h"
#include "ui/tests/support/auto_responder.h"

namespace {

// Gives its tests the same start: service mode off, no serial number and a receiver of their own
// on the bus. A service mode left on by one test would keep the code entry closed in the next.
class AboutWin : public testing::Test {
  protected:
    void SetUp() override {
        ServiceMode = false;
        InstrumentSerial.clear();
        RegisterWindow(&bus, true);
    }
    void TearDown() override {
        // The receiver is a member of the fixture, so it is taken off the bus before it is
        // destroyed.
        RegisterWindow(&bus, false);
        ServiceMode = false;
        InstrumentSerial.clear();
    }

    QueueReceiver bus;
};

// Sends the double click straight to the company label, which is what opens the code entry; no
// real pointer is needed.
void doubleClickCompany(TAboutWin& window) {
    QLabel& company = *window.Logo->lbCompany;
    const QPointF at(2, 2);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, company.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&company, &click);
}

// The key press alone is enough, as QLineEdit acts on Enter when the key goes down.
void pressEnter(QLineEdit& edit) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
}

// Types the code into the opened entry; Enter confirms it, else the box is closed with it typed.
void enterCode(const QString& code, bool withEnter, bool& entryOpened, bool& hiddenAfter) {
    // Must be ready before exec, which returns only once the box is closed; the answer therefore
    // ends with a click on Close.
    AutoResponder responder;
    responder.Answer("AboutWin", [&](QWidget& dialog) {
        auto& window = static_cast<TAboutWin&>(dialog);
        doubleClickCompany(window);
        entryOpened = window.edPW->isVisible();
        // When the entry did not open, nothing is typed and only the flags are reported.
        if (entryOpened) {
            EXPECT_EQ(window.edPW->echoMode(), QLineEdit::Password);
            window.edPW->setText(code);
            if (withEnter)
                pressEnter(*window.edPW);
        }
        hiddenAfter = !window.edPW->isVisible();
        window.btnClose->click();
    });
    TAboutWin window;
    window.exec();
    // Without Enter the entry is still open when the answer reads it, so it is read again after
    // closing. isVisible would be false for any child of a closed window, while isHidden tells
    // whether the entry itself was hidden.
    if (!withEnter)
        hiddenAfter = window.edPW->isHidden();
}

TEST_F(AboutWin, AccessCodes) {
    struct Case {
        const char* code;
        bool withEnter;
        // The complete list of messages after the box has closed. With Enter it also proves that
        // closing does not post the same code a second time.
        std::vector<BusMessage> posted;
        bool serviceMode;
    };
    const Case cases[] = {
        {"8047", true, {{WM_SYSTEM_STATE, kSystemServiceMode, 0}}, true},
        {"6093", true, {{WM_SYSTEM_STATE, kSystemProbeAdjustment, 0}}, false},
        {"8048", true, {}, false},
        {" 8047", true, {}, false},  // compared exactly
        {"", true, {}, false},
        {"   ", true, {}, false},
        {"8047", false, {{WM_SYSTEM_STATE, kSystemServiceMode, 0}}, true},  // closed without Enter
        {"6093", false, {{WM_SYSTEM_STATE, kSystemProbeAdjustment, 0}}, false},
    };
    for (const Case& c : cases) {
        // An accepted service code leaves the mode on, and the next case would then find no entry
        // to type into.
        ServiceMode = false;
        bool opened = false;
        bool hidden = false;
        enterCode(c.code, c.withEnter, opened, hidden);
        EXPECT_TRUE(opened) << c.code;
        EXPECT_TRUE(hidden) << c.code;
        EXPECT_EQ(bus.take(), c.posted) << '"' << c.code << "\" enter " << c.withEnter;
        EXPECT_EQ(ServiceMode, c.serviceMode) << c.code;
    }
}

TEST_F(AboutWin, InServiceModeADoubleClickShowsNoEntry) {
    ServiceMode = true;
    // Starts as the opposite of the expected result, so the check fails if the answer did not run.
    bool opened = true;
    bool hidden = false;
    enterCode("8047", true, opened, hidden);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(bus.take().empty());
}

TEST_F(AboutWin, CodesChangedInTheSettingsAreTheOnesAccepted) {
    TIniFile settings(GetIniFileName());
    ASSERT_TRUE(settings.WriteString("System", "ServiceAccessCode", "1234"));
    ASSERT_TRUE(settings.WriteString("System", "ProbesAccessCode", ""));
    ASSERT_TRUE(settings.UpdateFile());
    // The code from the settings comes last: accepting it turns service mode on, after which no
    // entry would open for another code.
    for (const char* code : {"8047", "6093", "1234"}) {
        bool opened = false;
        bool hidden = false;
        enterCode(code, true, opened, hidden);
    }
    // One message for three attempts: the two codes accepted by default are refused here.
    EXPECT_EQ(bus.take(), (std::vector<BusMessage>{{WM_SYSTEM_STATE, kSystemServiceMode, 0}}));
    EXPECT_TRUE(ServiceMode);
}

TEST_F(AboutWin, ShowsTheInstrumentSerialOfTheRunAndFocusesClose) {
    // One run without a serial number and one with it; the label must be hidden in the first and
    // show the number in the second.
    for (const std::string serial : {"", "28765"}) {
        InstrumentSerial = serial;
        AutoResponder responder;
        responder.Answer("AboutWin", [&serial](QWidget& dialog) {
            auto& window = static_cast<TAboutWin&>(dialog);
            EXPECT_EQ(window.windowTitle(), "About QMX7702");
            EXPECT_EQ(window.focusWidget(), window.btnClose);
            EXPECT_FALSE(window.edPW->isVisible());
            EXPECT_EQ(window.Logo->lbSN->isVisible(), !serial.empty());
            EXPECT_EQ(window.Logo->lbSN->text().toStdString(), serial);
            EXPECT_FALSE(window.Logo->lbSWVersion->text().isEmpty());
            window.btnClose->click();
        });
        TAboutWin window;
        window.exec();
    }
}

TEST(LogoPanel, ShowsTheVersionWithoutItsLastPartAndTheSerialOnlyWhenGiven) {
    TLogoPanel logo;
    // The labels count as visible only while their parent is shown.
    logo.show();
    struct Case {
        TVersionInfo version;
        std::string serial;
        const char* shownVersion;
        bool serialShown;
    };
    const Case cases[] = {
        {{"\u00A9 2025", "KYRO", "2.1.0.5"}, "4711", "2.1.0", true},
        {{"\u00A9 2025", "KYRO", "7"}, " ", "7", false},
        {{"", "", ""}, "", "", false},
        {{"c", "KYRO", "2.1"}, "", "2", false},
    };
    for (const Case& c : cases) {
        logo.ShowVersionInfo(c.serial, c.version);
        EXPECT_EQ(logo.lbSWVersion->text(), c.shownVersion) << c.version.FileVersion;
        EXPECT_EQ(logo.lbCopyright->text().toStdString(), c.version.LegalCopyright);
        EXPECT_EQ(logo.lbCompany->text().toStdString(), c.version.CompanyName);
        EXPECT_EQ(logo.Label2->isVisible(), c.serialShown) << '"' << c.serial << '"';
        EXPECT_EQ(logo.lbSN->isVisible(), c.serialShown);
    }
    // The company follows the copyright, 16 pixels after its end.
    logo.ShowVersionInfo("", {"\u00A9 2025 and more", "KYRO", "1.0.0.0"});
    // QRect::right() is the last column inside the rectangle, hence the 1. A label at x 10 with
    // width 100 has right 109, so the company would stand at 126.
    EXPECT_EQ(logo.lbCompany->x(), logo.lbCopyright->geometry().right() + 1 + 16);
    EXPECT_EQ(logo.lbCompany->y(), logo.lbCopyright->y());
    EXPECT_EQ(logo.Image1->pixmap().size(), QSize(485, 312));
}

// The logo's curves stay below its subtitle: no pixel of the warm trace in the subtitle's band
// (the sky and the texts are blue or white there, the trace yellow to red).
TEST(LogoPanel, TheCurvesLeaveTheSubtitleFree) {
    TLogoPanel panel;
    const QImage logo = panel.Image1->pixmap().toImage();
    ASSERT_EQ(logo.size(), QSize(TLogoPanel::PictureWidth, TLogoPanel::PictureHeight));
    // Covers x 28 to 307 and y 58 to 83, both ends included, which is why the loops run with <=.
    const QRect subtitle(28, 58, 280, 26);
    int warm = 0;
    for (int y = subtitle.top(); y <= subtitle.bottom(); ++y)
        for (int x = subtitle.left(); x <= subtitle.right(); ++x) {
            const QColor pixel = logo.pixelColor(x, y);
            // A pixel is warm when red exceeds blue by more than 40: red 200 with blue 150 counts,
            // white with equal parts does not.
            warm += pixel.red() > pixel.blue() + 40 ? 1 : 0;
        }
    EXPECT_EQ(warm, 0);
    // The trace is there, below.
    int below = 0;
    // Without this second count a picture with no trace at all would pass the check above.
    for (int y = 90; y < 210; ++y)
        for (int x = 20; x < 465; ++x) {
            const QColor pixel = logo.pixelColor(x, y);
            below += pixel.red() > pixel.blue() + 40 ? 1 : 0;
        }
    EXPECT_GT(below, 400);
}

TEST(SplashWin, NeverShowsTheSerialNumber) {
    // Gives the splash a number it could show. This test has no fixture, so it clears the global
    // itself at the end.
    InstrumentSerial = "28765";
    TSplashWin splash;
    splash.show();
    EXPECT_EQ(splash.size(), QSize(497, 326));
    EXPECT_FALSE(splash.Logo->lbSN->isVisible());
    EXPECT_FALSE(splash.Logo->Label2->isVisible());
    EXPECT_FALSE(splash.Logo->lbSWVersion->text().isEmpty());
    EXPECT_EQ(splash.pnMessage->text(), "Loading System ...");
    InstrumentSerial.clear();
}

}  // namespace
