/*
 * Runs the options window modally and checks which program-wide settings it changes, what it posts
 * on the bus and how a new language is stored. Background, screenshot type and CSV settings take
 * effect with OK only, whereas a language is written to the settings file as soon as it is picked,
 * so Cancel does not take it back. A queue registered by the fixture catches the announcement of a
 * changed background. The language tests install their languages before they create the window,
 * and ScriptedDialogs answers the restart question.
 */
#include "ui/dialogs/optionwin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <filesystem>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/exchange/csvdata.h"
#include "ui/chart/chartsettings.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/tests/test_language.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/language_files.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

// The settings the window edits are program-wide: each test starts from black, bitmap, with
// settings, and a queue on the bus.
class OptionWin : public testing::Test {
  protected:
    void SetUp() override {
        ChartBackground = 0;
        ScreenshotType = 0;
        CsvWithSettings = 1;
        RegisterWindow(&bus, true);
    }
    void TearDown() override {
        // RegisterWindow was given the address of the queue, so the queue has to be taken off the
        // bus before the fixture destroys it.
        RegisterWindow(&bus, false);
        ChartBackground = 0;
        ScreenshotType = 0;
        CsvWithSettings = 1;
    }

    QueueReceiver bus;
};

std::string storedLanguage() {
    return TIniFile(GetIniFileName()).ReadString("System", "language", "<none>");
}

TEST_F(OptionWin, OkAppliesTheChoicesAndAnnouncesOnlyAChangedBackground) {
    struct Case {
        std::uint8_t background;
        bool white;
        std::size_t announcements;
    };
    // All four pairs of old and chosen background: black to white posts one message, white to
    // white none, white to black one, black to black none.
    const Case cases[] = {{0, true, 1}, {1, true, 0}, {1, false, 1}, {0, false, 0}};
    for (const Case& c : cases) {
        // The case before left metafile and no CSV settings behind, so all three are set again
        // before the window reads them.
        ChartBackground = c.background;
        ScreenshotType = 0;
        CsvWithSettings = 1;
        TOptionWin window;
        AutoResponder responder;
        responder.Answer("OptionWin", [&c](QWidget& dialog) {
            auto& window = static_cast<TOptionWin&>(dialog);
            EXPECT_EQ(window.rbBGWhite->isChecked(), c.background == 1);
            EXPECT_TRUE(window.rbCbBitmap->isChecked());
            EXPECT_TRUE(window.cbCsvWithSettings->isChecked());
            EXPECT_EQ(window.focusWidget(), window.btnOK);
            (c.white ? window.rbBGWhite : window.rbBGBlack)->setChecked(true);
            window.rbCbMetafile->setChecked(true);
            window.cbCsvWithSettings->setChecked(false);
            window.btnOK->click();
        });
        ASSERT_TRUE(window.Execute());
        EXPECT_EQ(ChartBackground, c.white ? 1 : 0);
        EXPECT_EQ(ScreenshotType, 1);
        EXPECT_EQ(CsvWithSettings, 0);
        // The counts hold only if take empties the queue: the second case expects 0 right after
        // the first case's message.
        const std::vector<BusMessage> posted = bus.take();
        EXPECT_EQ(posted.size(), c.announcements) << int(c.background) << " to white " << c.white;
        for (const BusMessage& message : posted)
            EXPECT_EQ(message, (BusMessage{WM_CHART_COLOR, kSchemeChanged, 0}));
    }
}

TEST_F(OptionWin, CancelChangesNothing) {
    TOptionWin window;
    AutoResponder responder;
    responder.Answer("OptionWin", [](QWidget& dialog) {
        auto& window = static_cast<TOptionWin&>(dialog);
        // All three choices differ from the values set in SetUp, so one that got past Cancel would
        // show.
        window.rbBGWhite->setChecked(true);
        window.rbCbMetafile->setChecked(true);
        window.cbCsvWithSettings->setChecked(false);
        window.btnCancel->click();
    });
    EXPECT_FALSE(window.Execute());
    EXPECT_EQ(ChartBackground, 0);
    EXPECT_EQ(ScreenshotType, 0);
    EXPECT_EQ(CsvWithSettings, 1);
    EXPECT_TRUE(bus.take().empty());
}

// Two languages installed, English in use.
void installTwoLanguages() {
    WriteLanguageFile("en", "[General]\nLanguage=English\n");
    WriteLanguageFile("de", "[General]\nLanguage=Deutsch\n");
    StoreLanguageCode("en");
    // The language object is made after the code is stored, so that this run starts in English.
    Lang = std::make_unique<TLanguage>();
}

// Changing the index sets off the window's own handling, so storing and the restart question both
// happen inside this call. ASSERT stops at a missing entry, as index -1 would clear the selection.
void chooseGerman(TOptionWin& window) {
    const int german = window.cbLanguage->findText("Deutsch");
    ASSERT_GE(german, 0);
    window.cbLanguage->setCurrentIndex(german);
}

// An expected restart question needs its answer scripted before this is called, because it comes
// up while the steps run.
void chooseGermanAndCancel() {
    TOptionWin window;
    AutoResponder responder;
    responder.Answer("OptionWin", [](QWidget& dialog) {
        chooseGerman(static_cast<TOptionWin&>(dialog));
        static_cast<TOptionWin&>(dialog).btnCancel->click();
    });
    EXPECT_FALSE(window.Execute());
}

TEST_F(OptionWin, ANewLanguageIsStoredAtOnceAndNoOrCancelKeepsIt) {
    installTwoLanguages();
    ScriptedDialogs dialogs;
    dialogs.AnswerYesNo(false);
    TOptionWin window;
    AutoResponder responder;
    responder.Answer("OptionWin", [&dialogs](QWidget& dialog) {
        auto& window = static_cast<TOptionWin&>(dialog);
        EXPECT_EQ(window.cbLanguage->currentText(), "English");
        EXPECT_TRUE(dialogs.Calls().empty()) << "filling the list is no change";
        chooseGerman(window);
        // Read while the window is still open: storing waits for neither OK nor Cancel.
        EXPECT_EQ(storedLanguage(), "de");
        window.btnCancel->click();
    });
    EXPECT_FALSE(window.Execute());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Function, "AskYesNo");
    EXPECT_EQ(dialogs.Calls()[0].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(dialogs.Calls()[0].Text, StrApplicationRestart);
    EXPECT_FALSE(dialogs.RestartRequested());
    EXPECT_EQ(storedLanguage(), "de");
    EXPECT_EQ(Lang->LanguageCode(), "en") << "this run keeps its language";
}

TEST_F(OptionWin, YesAsksForTheRestart) {
    installTwoLanguages();
    ScriptedDialogs dialogs;
    dialogs.AnswerYesNo(true);
    chooseGermanAndCancel();
    EXPECT_TRUE(dialogs.RestartRequested());
    EXPECT_EQ(storedLanguage(), "de");
}

TEST_F(OptionWin, ALanguageThatCannotBeStoredIsReportedAndNoRestartOffered) {
    installTwoLanguages();
    // A folder where the settings file should be: it cannot be replaced.
    std::filesystem::remove(GetIniFileName());
    // With "blocked" inside it the folder is not empty, so a plain remove of it fails as well.
    std::filesystem::create_directories(GetIniFileName() + "/blocked");
    ScriptedDialogs dialogs;
    chooseGermanAndCancel();
    // The error box is the only call; a restart question would have been a second one.
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Function, "ShowMessage");
    EXPECT_EQ(dialogs.Calls()[0].Kind, TMessageKind::Error);
    EXPECT_FALSE(dialogs.RestartRequested());
}

TEST_F(OptionWin, ItsButtonsNeverBecomeTheDefaultButton) {
    TOptionWin window;
    AutoResponder responder;
    responder.Answer("OptionWin", [](QWidget& dialog) {
        auto& window = static_cast<TOptionWin&>(dialog);
        // Widgets get the keyboard focus only in the active window, so it is made active before
        // setFocus. The ASSERT below confirms that Cancel has the focus before the default flags
        // are checked.
        QApplication::setActiveWindow(&window);
        window.btnCancel->setAutoDefault(true);  // even when someone asks for it
        window.btnCancel->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), window.btnCancel);
        // In a QDialog, an auto-default button that gets the focus normally becomes the default
        // button, and Enter would then press it.
        EXPECT_FALSE(window.btnCancel->isDefault());
        EXPECT_FALSE(window.btnOK->isDefault());
        // Enter on the check box presses no button.
        window.cbCsvWithSettings->setFocus(Qt::TabFocusReason);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(window.cbCsvWithSettings, &enter);
        EXPECT_TRUE(window.isVisible());
        window.btnCancel->click();
    });
    EXPECT_FALSE(window.Execute());
}

TEST_F(OptionWin, IsTranslatedWhenCreated) {
    UseTestLanguage(
        "[OptionWin]\nCaption=Optionen\n"
        "rbBGWhite.Caption=Wei\u00DF\nbtnCancel.Caption=Abbrechen\n");
    // The language has to be in place before the window is created. The texts are checked without
    // running it, so they are set by the constructor.
    TOptionWin window;
    EXPECT_EQ(window.windowTitle(), "Optionen");
    EXPECT_EQ(window.rbBGWhite->text(), "Wei\u00DF");
    EXPECT_EQ(window.btnCancel->text(), "Abbrechen");
}

}  // namespace
