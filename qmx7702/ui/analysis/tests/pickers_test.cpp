/*
 * Tests the small popups and windows used to choose curve slots, import formats and cursors. The
 * popups run modally: Execute returns the number of the clicked button, or 0 when a press outside
 * closes them. One TAnaCurveSelWin can serve several owners: a TPickerStep opens it below its
 * swatch and emits the picked slot, and TAnaCursorSetWin lines up two such steps, the second
 * waiting for the first. The cursor window returns no result but posts its steps on the message
 * bus, where a queue records them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include <QCheckBox>
#include "core/analysis/curvearray.h"
#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "ui/analysis/anacursorsetwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/importmeaswin.h"
#include "ui/analysis/pickerstep.h"
#include "ui/chart/chartsettings.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/press_on.h"

namespace {

// Slots 1 and 4 Measurement curves, 2 a Difference curve.
TCurveArray threeUsedSlots() {
    TCurveArray curves;
    for (int slot : {1, 2, 4})
        curves.SetUsed(slot, true);
    curves.SetCurveType(2, TCurveType::Difference);
    return curves;
}

std::vector<int> enabledSlots(const TAnaCurveSelWin& window) {
    std::vector<int> offered;
    // Rows count from 0 and slots from 1. SlotCount is ten, which leaves out the eleventh button,
    // All curves.
    for (int row = 0; row < TAnaCurveSelWin::SlotCount; ++row)
        if (window.Buttons[static_cast<std::size_t>(row)]->isEnabled())
            offered.push_back(row + 1);
    return offered;
}

// Sent straight to the popup, as an open popup also receives presses beyond its edges; 20 pixels
// up and left of its corner is outside at any size.
void pressOutside(QWidget& popup) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(-20, -20), popup.mapToGlobal(QPointF(-20, -20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &press);
}

void wait(int ms) {
    // A local event loop keeps timers and repaints running during the wait; a plain sleep would
    // stop the blinking under test.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void click(QWidget& dialog, const char* button) {
    auto* target = dialog.findChild<QToolButton*>(button);
    ASSERT_NE(target, nullptr) << button;
    target->click();
}

TEST(AnaCurveSelWin, OffersTheSlotsOfEachPurpose) {
    const TCurveArray curves = threeUsedSlots();
    // One window serves all nine purposes, so each Execute must set the buttons anew: slot 3 is
    // enabled for purpose 9 and disabled for purpose 1 right after it.
    TAnaCurveSelWin window(curves);
    struct Case {
        int Purpose;
        std::vector<int> Enabled;
        bool AllCurves;
    };
    const std::vector<int> free = {3, 5, 6, 7, 8, 9, 10};
    // Three groups: 0, 6 and 9 offer the free slots, 1 to 3 the used ones of either type, and 4, 5
    // and 7 only used Measurement curves, so slot 2 drops out. Purpose 1 alone adds All curves.
    for (const Case& c : {Case{0, free, false}, Case{6, free, false}, Case{9, free, false},
                          Case{1, {1, 2, 4}, true}, Case{2, {1, 2, 4}, false}, Case{3, {1, 2, 4}, false},
                          Case{4, {1, 4}, false}, Case{5, {1, 4}, false}, Case{7, {1, 4}, false}}) {
        AutoResponder responder;
        std::vector<int> enabled;
        bool allVisible = true;
        bool allEnabled = false;
        int height = 0;
        responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
            enabled = enabledSlots(window);
            allVisible = window.Buttons[10]->isVisible();
            allEnabled = window.Buttons[10]->isEnabled();
            height = dialog.height();
            static_cast<QDialog&>(dialog).reject();
        });
        EXPECT_EQ(window.Execute(c.Purpose, "Caption"), 0);
        EXPECT_EQ(enabled, c.Enabled) << "purpose " << c.Purpose;
        EXPECT_EQ(allVisible, c.AllCurves) << "purpose " << c.Purpose;
        if (c.AllCurves) {
            EXPECT_TRUE(allEnabled);
        }
        // Ten or eleven buttons high, 30 pixels each.
        EXPECT_EQ(height, (c.AllCurves ? 11 : 10) * TAnaCurveSelWin::ButtonPitch) << "purpose " << c.Purpose;
    }
}

TEST(AnaCurveSelWin, AllCurvesIsDisabledOnAnEmptyArray) {
    const TCurveArray curves;
    TAnaCurveSelWin window(curves);
    AutoResponder responder;
    bool allEnabled = true;
    responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
        allEnabled = window.Buttons[10]->isEnabled();
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_EQ(window.Execute(1, QString()), 0);
    EXPECT_FALSE(allEnabled);
}

TEST(AnaCurveSelWin, ReturnsTheClickedRowOrNothingWhenPressedOutside) {
    const TCurveArray curves = threeUsedSlots();
    TAnaCurveSelWin window(curves);
    struct Case {
        const char* Button;  // null: a press outside
        int Expected;
    };
    // The result is the slot number, 11 for All curves as the button after slot 10, and 0 for no
    // choice.
    for (const Case& c : {Case{"sbCurve4", 4}, Case{"sbAllCurves", 11}, Case{nullptr, 0}}) {
        AutoResponder responder;
        responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
            if (c.Button)
                click(dialog, c.Button);
            else
                pressOutside(dialog);
        });
        EXPECT_EQ(window.Execute(1, "Remove"), c.Expected) << (c.Button ? c.Button : "outside");
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(AnaCurveSelWin, APressInsideButOffTheButtonsKeepsItOpen) {
    const TCurveArray curves = threeUsedSlots();
    TAnaCurveSelWin window(curves);
    AutoResponder responder;
    bool stillOpen = false;
    responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
        // The last pixel row at x = 1 lies within the popup, so this press must not count as one
        // outside. stillOpen is read before the button click closes it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, dialog.height() - 1),
                          dialog.mapToGlobal(QPointF(1, dialog.height() - 1)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        stillOpen = dialog.isVisible();
        click(dialog, "sbCurve1");
    });
    EXPECT_EQ(window.Execute(1, QString()), 1);
    EXPECT_TRUE(stillOpen);
}

TEST(ImportMeasWin, ReturnsTheKindOfTheClickedButton) {
    TImportMeasWin window;
    EXPECT_EQ(window.sbIec->text(), "IEC [.xml]");
    EXPECT_EQ(window.sbMegger->text(), "Megger [.frax]");
    EXPECT_EQ(window.sbDoble->text(), "Doble [.sfra]");
    struct Case {
        const char* Button;
        int Expected;
    };
    // The results 1 to 3 follow the order of the buttons; 0 again means closed without a choice.
    for (const Case& c : {Case{"sbIec", 1}, Case{"sbMegger", 2}, Case{"sbDoble", 3}, Case{nullptr, 0}}) {
        AutoResponder responder;
        responder.Answer("ImportMeasWin", [&](QWidget& dialog) {
            if (c.Button)
                click(dialog, c.Button);
            else
                pressOutside(dialog);
        });
        EXPECT_EQ(window.Execute(), c.Expected) << (c.Button ? c.Button : "outside");
    }
}

TEST(ImportMeasWin, SitsCentredOverTheAnchorSixPixelsAboveIt) {
    QWidget host;
    host.setGeometry(100, 300, 400, 200);
    QWidget anchor(&host);
    anchor.setGeometry(50, 120, 80, 24);
    host.show();
    TImportMeasWin window;
    window.PlaceAbove(anchor, 6);
    // The anchor is mapped to the screen because the window system may place the host elsewhere.
    // Placed as asked, its top is at 300 + 120 = 420, the popup ends at 414 and both centres are
    // near 100 + 50 + 40 = 190.
    const QPoint anchorTop = anchor.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(window.geometry().bottom() + 1, anchorTop.y() - 6);
    EXPECT_LE(std::abs(window.geometry().center().x() - (anchorTop.x() + anchor.width() / 2)), 1);
}

TEST(PickerStep, BlinksWhileAwaitingAndTurnsGreyOnceChosen) {
    const TCurveArray curves = threeUsedSlots();
    TAnaCurveSelWin popup(curves);
    TPickerStep step("Curve 1", "lblCurve1", 4, popup);
    // isVisible() is false for children of a hidden parent, so the step has to be on screen.
    step.show();
    const QImage empty = step.Swatch->pixmap().toImage();
    step.SetAwaiting(true);
    bool hidden = false;
    bool shownAgain = false;
    // Polls for about 40 × 50 = 2000 ms at most and stops early. shownAgain counts only after
    // hidden was seen, so a label that never blinks cannot pass.
    for (int i = 0; i < 40 && !(hidden && shownAgain); ++i) {
        wait(50);
        hidden = hidden || !step.Caption->isVisible();
        shownAgain = hidden && step.Caption->isVisible();
    }
    EXPECT_TRUE(hidden && shownAgain) << "the label toggles";

    step.SetChosen(4);
    EXPECT_FALSE(step.Awaiting());
    EXPECT_TRUE(step.Caption->isVisible());
    EXPECT_EQ(step.Caption->palette().color(step.Caption->foregroundRole()), QColor(160, 160, 164));
    EXPECT_NE(step.Swatch->pixmap().toImage(), empty) << "the slot's colour is painted";
    // Three intervals give a blink timer left running time to hide the label again.
    wait(3 * TPickerStep::BlinkMs);
    EXPECT_TRUE(step.Caption->isVisible());
}

TEST(PickerStep, ASwatchClickAsksTheSlotPopupBelowIt) {
    const TCurveArray curves = threeUsedSlots();
    TAnaCurveSelWin slotPopup(curves);
    TPickerStep step("Curve 2", "lblCurve2", 5, slotPopup);
    step.setGeometry(200, 200, 100, 60);
    step.show();
    QApplication::processEvents();
    std::vector<int> picked;
    QObject::connect(&step, &TPickerStep::Picked, [&](int slot) { picked.push_back(slot); });
    // The cast gives both list entries the same type; a bare nullptr would not compile here. The
    // null stands for a press outside.
    for (const char* answer : {"sbCurve4", static_cast<const char*>(nullptr)}) {
        AutoResponder responder;
        QRect placed;
        std::vector<int> enabled;
        responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
            placed = dialog.geometry();
            enabled = enabledSlots(slotPopup);
            if (answer)
                click(dialog, answer);
            else
                pressOutside(dialog);
        });
        // The press returns after the popup has closed, so placed and enabled are already filled
        // in below.
        pressOn(*step.Swatch);
        const QPoint swatchBottom =
            step.Swatch->mapToGlobal(QPoint(step.Swatch->width() / 2, step.Swatch->height()));
        // A local y equal to the height is the first row below the swatch, so the gap is measured
        // from there.
        EXPECT_EQ(placed.top(), swatchBottom.y() + TPickerStep::PopupGap);
        EXPECT_LE(std::abs(placed.center().x() - swatchBottom.x()), 1);
        EXPECT_EQ(enabled, (std::vector<int>{1, 4})) << "the step's purpose";
    }
    EXPECT_EQ(picked, std::vector<int>{4}) << "nothing is picked when the popup closes without a choice";
}

TEST(AnaCursorSetWin, TheSecondCursorWaitsForTheFirstAndItsChoiceCloses) {
    const TCurveArray curves = threeUsedSlots();
    TAnaCurveSelWin popup(curves);
    TAnaCursorSetWin window(popup);
    bool secondWaited = false;
    {
        // The block ends this responder before the second run sets up its own.
        AutoResponder responder;
        responder.Answer("AnaCursorSetWin", [&](QWidget&) {
            pressOn(*window.Steps[1]->Swatch);  // no popup yet: the responder would fail on one
            secondWaited = window.Steps[1]->Chosen() == 0 && window.Steps[0]->Awaiting();
            pressOn(*window.Steps[0]->Swatch);
            // Nothing here closes the window; the second choice has to do it and make Execute
            // return true.
            pressOn(*window.Steps[1]->Swatch);
        });
        // Answers go to the popup in this order: slot 2 to the first step, slot 4 to the second.
        responder.Click("AnaCurveSelWin", "sbCurve2");
        responder.Click("AnaCurveSelWin", "sbCurve4");
        EXPECT_TRUE(window.Execute());
    }
    EXPECT_TRUE(secondWaited);
    EXPECT_EQ(window.Cursor1(), 2);
    EXPECT_EQ(window.Cursor2(), 4);
    EXPECT_EQ(window.windowTitle(), "Set Cursor");

    AutoResponder outside;
    outside.Answer("AnaCursorSetWin", [&](QWidget& dialog) {
        pressOn(*window.Steps[0]->Swatch);
        pressOutside(dialog);
    });
    outside.Click("AnaCurveSelWin", "sbCurve1");
    EXPECT_FALSE(window.Execute()) << "one cursor is not enough";
}

TEST(AnaCursorWin, StepButtonsPostTheirToolAndClosingHidesTheCursors) {
    QueueReceiver bus;
    RegisterWindow(&bus, true);
    TAnaCursorWin window;
    // Entry 3 is slot 4, shown by the second cursor. The low byte is red, so 0x000000FF turns into
    // 255, 0, 0.
    AnalysisCurveColors[3] = 0x000000FF;
    window.ShowCursors(2, 4);
    EXPECT_EQ(window.lblValues[1]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(window.pnlCursors[0]->palette().color(QPalette::Window),
              ToQColor(ColorSchemes[ChartBackground].Background));
    AnalysisCurveColors = DefaultCurveColors[ChartBackground];
    window.btnLefts[0]->click();
    window.btnRights[0]->click();
    window.btnLefts[1]->click();
    window.btnRights[1]->click();
    // The box makes the next step of its cursor carry 10 instead of 1.
    window.cbX10[0]->setChecked(true);
    window.btnLefts[0]->click();
    window.cbX10[1]->setChecked(true);
    window.btnRights[1]->click();
    // Withdraw hides the window without a message, unlike Close: the expected list has no entry
    // for it.
    window.Withdraw();
    EXPECT_FALSE(window.isVisible());
    window.ShowCursors(1, 2);
    window.btnClose->click();
    window.close();  // already closed: nothing more to announce
    QCoreApplication::sendPostedEvents();
    RegisterWindow(&bus, false);
    // Seven messages in exact order: four single steps, two of ten, and one closing message, since
    // the later close() adds none.
    EXPECT_EQ(bus.take(), (std::vector<BusMessage>{{WM_ANALYSIS_TOOL, kCursor1Left, 1},
                                                   {WM_ANALYSIS_TOOL, kCursor1Right, 1},
                                                   {WM_ANALYSIS_TOOL, kCursor2Left, 1},
                                                   {WM_ANALYSIS_TOOL, kCursor2Right, 1},
                                                   {WM_ANALYSIS_TOOL, kCursor1Left, 10},
                                                   {WM_ANALYSIS_TOOL, kCursor2Right, 10},
                                                   {WM_ANALYSIS_TOOL, kCursorWindowClosed, 0}}));
}

}  // namespace
