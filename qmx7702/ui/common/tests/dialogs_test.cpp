/*
 * Tests both dialog implementations: the scripted one, which answers from queued values and
 * records its calls, and the Qt one, whose real modal dialogs are answered by an automatic
 * responder. Answers are always queued before the call that needs them, because a modal call does
 * not return until its dialog is closed. The last tests cover the restart request and a dialog
 * that nobody expected.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/base/messages.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/scripted_dialogs.h"
#include "ui/common/formfont.h"
#include "ui/common/qttranslation.h"
#include "ui/common/qtwindowdialogs.h"

namespace {

TEST(ScriptedDialogs, RecordsExactTextsAndAnswersFromTheScript) {
    // From here on the global accessors Dialogs() and UiDialogs() lead to this object, which is
    // why the calls below reach its script.
    ScriptedDialogs dialogs;
    dialogs.AnswerYesNo(true);
    dialogs.AnswerSave(std::string("/tmp/a.qvm"));
    dialogs.AnswerColor(QColor(Qt::green));

    // Reached through the core's interface, as the documents call it.
    Dialogs().ShowMessage(TMessageKind::Error, StrDeviceRemoved);
    EXPECT_TRUE(Dialogs().AskYesNo(TMessageKind::Confirmation, StrApplicationRestart));
    EXPECT_EQ(Dialogs().ExecuteSave(TDocumentKind::Measurement, "/data/", TExistingFileQuestion::Append, "T1",
                                    ".qvm"),
              "/tmp/a.qvm");
    EXPECT_EQ(UiDialogs().AskColor(QColor(Qt::red)), QColor(Qt::green));
    UiDialogs().OpenWithShell("/tmp/report.html");

    const std::vector<TDialogCall>& calls = dialogs.Calls();
    // Three of the five calls use up an answer; the message and the shell call need none but are
    // recorded all the same.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].Function, "ShowMessage");
    EXPECT_EQ(calls[0].Kind, TMessageKind::Error);
    EXPECT_EQ(calls[0].Text, "Device is removed!\r\n\r\nMeasurement terminated.");
    EXPECT_EQ(calls[1].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(calls[1].Text,
              "This change needs a application restart to take effect.\r\n\r\nRestart right now?");
    // The arguments are joined by bars in call order, the two enumerations as numbers: kind,
    // folder, question, proposed name, extensions.
    EXPECT_EQ(calls[2].Text, "0|/data/|0|T1|.qvm");
    // Alpha comes first: ff for opaque, then ff0000 for red.
    EXPECT_EQ(calls[3].Text, "#ffff0000");
    EXPECT_EQ(calls[4].Function, "OpenWithShell");
    EXPECT_EQ(calls[4].Text, "/tmp/report.html");
}

void askUnscripted() {
    ScriptedDialogs dialogs;
    // The unscripted question is reported as a failure and still answers false, so this
    // expectation adds no second failure; the caller's macro accepts exactly one.
    EXPECT_FALSE(dialogs.AskYesNo(TMessageKind::Warning, "Save?"));
}

// The failure comes when the object goes out of scope with its answer still queued, hence a
// function of its own.
void leaveAnswerUnused() {
    ScriptedDialogs dialogs;
    dialogs.AnswerYesNo(true);
}

TEST(ScriptedDialogs, AnUnscriptedQuestionOrAnUnusedAnswerFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(askUnscripted(), "unscripted AskYesNo: Save?");
    EXPECT_NONFATAL_FAILURE(leaveAnswerUnused(), "scripted answers left unused");
}

TEST(ScriptedDialogs, PageSetupSetsTheScriptedMarginsOrCancels) {
    ScriptedDialogs dialogs;
    // The margins are left, top, right and bottom, in millimetres.
    dialogs.AnswerPageSetup(QMarginsF(10, 20, 5, 0));
    dialogs.AnswerPageSetup(std::nullopt);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Starting from zero margins proves that the values read later came from the script.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    ASSERT_TRUE(UiDialogs().ExecutePageSetup(printer));
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 20, 5, 0));
    EXPECT_FALSE(UiDialogs().ExecutePageSetup(printer));
    // The cancelled second call must leave the margins of the first in place.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 20, 5, 0));
}

class QtDialogs : public testing::Test {
  protected:
    QtWindowDialogs dialogs_;
    AutoResponder responder_;
};

TEST_F(QtDialogs, MessageBoxesShowTheirKindTextAndButtons) {
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QString shownFont;
    // The handler runs while ShowMessage is blocked in its own event loop. It must close the box
    // itself, here by clicking OK, or the call would not return.
    responder_.Answer("MessageDlg", [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        shownText = box.text();
        shownIcon = box.icon();
        // The label is found by the object name that Qt gives the text label inside a message box.
        shownFont = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().family();
        EXPECT_EQ(box.buttons().size(), 1);
        box.findChild<QAbstractButton*>("btnOK")->click();
    });
    dialogs_.ShowMessage(TMessageKind::Error, StrDeviceRemoved);
    // The message constant holds CR LF pairs, but the box shows plain line feeds.
    EXPECT_EQ(shownText, "Device is removed!\n\nMeasurement terminated.");
    EXPECT_EQ(shownIcon, QMessageBox::Critical);
    EXPECT_EQ(shownFont, FormFont().family()) << "the forms' font, in which a capital umlaut keeps its dots";

    // Queued answers are used in order: Yes for the first question, No for the second.
    responder_.Click("MessageDlg", "btnYes");
    responder_.Click("MessageDlg", "btnNo");
    EXPECT_TRUE(dialogs_.AskYesNo(TMessageKind::Confirmation, StrApplicationRestart));
    EXPECT_FALSE(dialogs_.AskYesNo(TMessageKind::Warning, StrLastMeasNotSaved));

    responder_.Click("MessageDlg", "btnOK");
    // Escape is Cancel.
    responder_.Answer("MessageDlg", [](QWidget& dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
    });
    EXPECT_TRUE(dialogs_.AskOkCancel(TMessageKind::Warning, StrAllAnaCurveRemove));
    EXPECT_FALSE(dialogs_.AskOkCancel(TMessageKind::Warning, StrAllAnaCurveRemove));
    // One message, two yes-or-no questions and two OK-or-Cancel questions.
    EXPECT_EQ(responder_.Answered().size(), 5);
}

// A question in German reads German throughout: its title from the language file's message,
// Qt's own Yes and No from Qt's translation; without the translation the buttons are English again.
TEST_F(QtDialogs, QuestionBoxesReadInTheLanguageOfTheRun) {
    // The title is a global that other tests share, so its value is kept for putting back.
    const std::string savedTitle = StrDlgConfirm;
    StrDlgConfirm = "Bestätigung";
    std::vector<QString> seen;
    const auto record = [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        seen.push_back(box.windowTitle());
        // The ampersand marking a button's shortcut letter is removed, so only the words are
        // compared.
        for (const char* name : {"btnYes", "btnNo"})
            seen.push_back(box.findChild<QAbstractButton*>(name)->text().remove('&'));
        box.findChild<QAbstractButton*>("btnNo")->click();
    };
    {
        // The translation lasts as long as this object. Leaving the block removes it, and the
        // second question then shows English buttons.
        const std::unique_ptr<QTranslator> german = InstallQtTranslation("de");
        ASSERT_NE(german, nullptr) << "Qt's German translation (qt6-translations-l10n) is not installed";
        responder_.Answer("MessageDlg", record);
        EXPECT_FALSE(dialogs_.AskYesNo(TMessageKind::Confirmation, StrMeasDoneSave));
    }
    responder_.Answer("MessageDlg", record);
    EXPECT_FALSE(dialogs_.AskYesNo(TMessageKind::Confirmation, StrMeasDoneSave));
    StrDlgConfirm = savedTitle;
    // Three texts for each of the two boxes. The title stays German in the second, since it comes
    // from the global and not from Qt's translator.
    EXPECT_EQ(seen, (std::vector<QString>{"Bestätigung", "Ja", "Nein", "Bestätigung", "Yes", "No"}));

    EXPECT_EQ(InstallQtTranslation(""), nullptr);
    EXPECT_EQ(InstallQtTranslation("xx"), nullptr) << "no such translation";
}

TEST_F(QtDialogs, QuestionsInsideAnotherDialogsEventLoopAreAnswered) {
    QDialog outer;
    outer.setObjectName("OuterWin");
    bool innerAnswer = false;
    // The outer dialog asks its question from inside its own exec loop, and closes afterwards.
    responder_.Answer("OuterWin", [&](QWidget&) {
        // This call starts a second event loop inside the handler for the outer dialog, so the
        // responder must be able to serve a new dialog before its current handler has returned.
        innerAnswer = dialogs_.AskYesNo(TMessageKind::Confirmation, "Inner?");
        outer.accept();
    });
    responder_.Click("MessageDlg", "btnYes");
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    EXPECT_TRUE(innerAnswer);
    // The outer dialog is listed first although its handler ends last: a dialog is noted before
    // its handler has finished.
    EXPECT_EQ(responder_.Answered(), QStringList({"OuterWin", "MessageDlg"}));
}

TEST_F(QtDialogs, ColourDialogGivesTheChosenColourOrNothing) {
    responder_.Answer("ColorDialog", [](QWidget& dialog) {
        auto& colors = static_cast<QColorDialog&>(dialog);
        // The dialog must open on the colour passed in, before the handler picks another.
        EXPECT_EQ(colors.currentColor(), QColor(Qt::blue));
        colors.setCurrentColor(QColor(10, 20, 30));
        colors.accept();
    });
    // Rejecting gives no colour at all, not the initial one.
    responder_.Answer("ColorDialog", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    EXPECT_EQ(dialogs_.AskColor(QColor(Qt::blue)), QColor(10, 20, 30));
    EXPECT_EQ(dialogs_.AskColor(QColor(Qt::blue)), std::nullopt);
}

TEST_F(QtDialogs, PageSetupReportsOkOrCancel) {
    QPrinter printer;
    // PDF output makes the test independent of any printer being installed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    responder_.Answer("PageSetupDialog", [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    responder_.Answer("PageSetupDialog", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    EXPECT_TRUE(dialogs_.ExecutePageSetup(printer));
    EXPECT_FALSE(dialogs_.ExecutePageSetup(printer));
}

TEST_F(QtDialogs, RestartEndsTheEventLoopAndWaitsToStartTheNewCopy) {
    // The zero timer fires only once exec() is running; a request made before that would have no
    // loop to end.
    QTimer::singleShot(0, [this] { dialogs_.RestartProgram(); });
    QTimer watchdog;
    // Should the request fail to end the loop, this ends it after ten seconds with code 1, which
    // the check for 0 then reports.
    watchdog.callOnTimeout([] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(dialogs_.RestartRequested());
}

// The responder has no answer queued, so it has to report the box and also close it for
// ShowMessage to return.
void showUnscriptedBox() {
    AutoResponder responder;
    QtWindowDialogs dialogs;
    dialogs.ShowMessage(TMessageKind::Information, "Nobody expects this");
}

TEST(AutoResponder, AnUnexpectedDialogFailsTheTestInsteadOfHangingIt) {
    EXPECT_NONFATAL_FAILURE(showUnscriptedBox(), "unexpected modal dialog \"MessageDlg\"");
}

}  // namespace
