/*
 * Drives the Frequency Range dialog while Execute holds it open, from an answer that must be
 * registered before Execute is called. Execute takes the full curve's range and then the shown
 * one, and fills the two fields. A field is clamped when the focus leaves it, and OK checks the
 * pair before it closes the dialog. The accepted range is then read from NewStart and NewStop;
 * Close makes Execute return false and is used where no result is wanted.
 */
#include "ui/chart/freqrangewin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "core/base/language.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/language_files.h"
#include "ui/tests/support/program_folder.h"
#include "core/tests/support/temp_dir.h"

namespace {

// Opened as in the examples: full curve 20 Hz..2 MHz, shown 100 Hz..1 kHz.
bool execute(TFreqRangeWin& window) {
    return window.Execute(20, 2000000, 100, 1000);
}

// Types into the field and leaves it the way a person does, by moving the focus on.
void typeAndLeave(TFreqRangeWin& window, QLineEdit& field, const QString& text) {
    // Focus events go only to the active window; without this the field would never notice that it
    // was left and would not clamp.
    QApplication::setActiveWindow(&window);
    field.setFocus(Qt::MouseFocusReason);
    field.setText(text);
    // The button only receives the focus here; it is not clicked, so the fields keep their own
    // values.
    window.btnFullCurve->setFocus(Qt::MouseFocusReason);
}

TEST(FreqRangeWin, ShowsTheCurrentRangeAndClampsEachFieldWhenLeft) {
    TFreqRangeWin window;
    EXPECT_EQ(window.windowTitle(), "Frequency Range");
    AutoResponder responder;
    responder.Answer("FreqRangeWin", [](QWidget& dialog) {
        auto& window = static_cast<TFreqRangeWin&>(dialog);
        EXPECT_EQ(window.edStart->text(), "100 Hz");
        EXPECT_EQ(window.edStop->text(), "1 kHz");
        EXPECT_EQ(window.focusWidget(), window.btnOK);

        struct Case {
            bool start;
            const char* typed;
            const char* shown;
        };
        // With the dialog opened at 100 Hz..1 kHz, the start may be 10..1000 and the stop
        // 100..10000000. Text that is no number stays for the user to correct, and a valid value
        // is rewritten with its unit and six significant digits: 12345.678 becomes 12.3457 kHz.
        const Case cases[] = {
            {true, "5k", "1 kHz"},  // at most the maximum the dialog opened with
            {true, "2", "10 Hz"},   // at least 10 Hz
            {true, "250", "250 Hz"},
            {true, "1.5 kHz", "1 kHz"},
            {true, "abc", "abc"},      // left as typed
            {false, "20M", "10 MHz"},  // at most 10 MHz
            {false, "50", "100 Hz"},   // at least the minimum the dialog opened with
            {false, "12345.678", "12.3457 kHz"},
            {false, "", ""},
        };
        for (const Case& c : cases) {
            QLineEdit& field = c.start ? *window.edStart : *window.edStop;
            typeAndLeave(window, field, c.typed);
            EXPECT_EQ(field.text(), c.shown) << c.typed;
        }
        // The clamps use the range the dialog opened with, not the other field.
        window.edStop->setText("500 Hz");
        // 800 is above the 500 Hz in the other field but below the opening maximum of 1000, so it
        // stays.
        typeAndLeave(window, *window.edStart, "800");
        EXPECT_EQ(window.edStart->text(), "800 Hz");

        // The fields now hold 800 Hz..500 Hz, a pair OK would refuse; Full Curve replaces both.
        window.btnFullCurve->click();
        EXPECT_EQ(window.edStart->text(), "20 Hz");
        EXPECT_EQ(window.edStop->text(), "2 MHz");
        window.btnOK->click();
    });
    ASSERT_TRUE(execute(window));
    EXPECT_EQ(window.NewStart, 20);
    EXPECT_EQ(window.NewStop, 2000000);
}

TEST(FreqRangeWin, EnterMovesToTheNextControlAndIsSwallowed) {
    TFreqRangeWin window;
    AutoResponder responder;
    responder.Answer("FreqRangeWin", [](QWidget& dialog) {
        auto& window = static_cast<TFreqRangeWin&>(dialog);
        int returns = 0;
        // The count stays 0 only if the key is taken before the line edit acts on it.
        QObject::connect(window.edStart, &QLineEdit::returnPressed, [&returns] { ++returns; });
        QApplication::setActiveWindow(&window);
        window.edStart->setFocus(Qt::MouseFocusReason);
        window.edStart->setText("5k");
        // Enter works through the focus: moving on to the stop field is what clamps 5k to 1 kHz.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(window.edStart, &enter);
        EXPECT_EQ(QApplication::focusWidget(), window.edStop);
        EXPECT_EQ(window.edStart->text(), "1 kHz");
        EXPECT_EQ(returns, 0);
        EXPECT_TRUE(window.isVisible()) << "Enter must not close the dialog";

        window.edStop->setText("800");
        // The keypad's Enter is a different key code from Return and has to behave the same.
        QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::sendEvent(window.edStop, &keypadEnter);
        EXPECT_EQ(QApplication::focusWidget(), window.btnFullCurve);
        EXPECT_EQ(window.edStop->text(), "800 Hz");
        EXPECT_TRUE(window.isVisible());
        window.btnClose->click();
    });
    EXPECT_FALSE(execute(window));
}

TEST(FreqRangeWin, OkTakesTheTypedRangeAndRefusesOneTheChartCannotShow) {
    TFreqRangeWin window;
    AutoResponder responder;
    responder.Answer("FreqRangeWin", [](QWidget& dialog) {
        auto& window = static_cast<TFreqRangeWin&>(dialog);
        struct Case {
            const char* start;
            const char* stop;
            QLineEdit* focused;
        };
        // A field that cannot be read gets the focus itself. If both are readable but the start is
        // not below the stop, the focus goes to the start; equal values are refused too.
        const Case refused[] = {
            {"", "1 kHz", window.edStart},      {"abc", "1 kHz", window.edStart},
            {"100 Hz", "x", window.edStop},     {"1 kHz", "1 kHz", window.edStart},
            {"2 kHz", "1 kHz", window.edStart},
        };
        for (const Case& c : refused) {
            window.edStart->setText(c.start);
            window.edStop->setText(c.stop);
            // Puts the focus elsewhere first, so that finding it in a field afterwards is the
            // refusal's doing.
            window.btnOK->setFocus();
            window.btnOK->click();
            EXPECT_TRUE(window.isVisible()) << c.start << ".." << c.stop;
            EXPECT_EQ(window.focusWidget(), c.focused) << c.start << ".." << c.stop;
        }
        // The same dialog is still open after the refusals and accepts a good pair; 0.9k is read
        // as 900.
        window.edStart->setText("150");
        window.edStop->setText("0.9k");
        window.btnOK->click();
    });
    ASSERT_TRUE(execute(window));
    EXPECT_EQ(window.NewStart, 150);
    EXPECT_EQ(window.NewStop, 900);
}

TEST(FreqRangeWin, IsTranslatedWhenCreated) {
    // The order matters: the language files and the stored code must exist before TLanguage is
    // created, and Lang before the window, which takes its texts when it is constructed.
    BuildProgramFolder(testFolders().program);
    StoreLanguageCode("de");
    Lang = std::make_unique<TLanguage>();
    TFreqRangeWin window;
    EXPECT_EQ(window.windowTitle(), "Frequenzbereich");
    EXPECT_EQ(window.btnFullCurve->text(), "Ganze Kurve");
    // The sharp s is written as an escape, so the test does not depend on the source file's
    // encoding.
    EXPECT_EQ(window.btnClose->text(), "Schlie\u00DFen");
}

}  // namespace
