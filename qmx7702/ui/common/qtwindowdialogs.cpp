/*
 * Puts the program's questions to the user through Qt dialogs and returns the answers as plain
 * values. Message boxes share runMessageBox(), and the public methods reduce its answer to what
 * their callers need. File dialogs and the report window are delegated to a runner and a function
 * installed from outside; until then a request is logged and yields an empty result. A restart
 * takes two steps: RestartProgram() records the wish and ends the event loop, and
 * StartRequestedRestart() starts the new process.
 */
#include "ui/common/qtwindowdialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "core/base/log.h"
#include "core/base/messages.h"
#include "ui/common/formfont.h"
#include "ui/common/widgettext.h"

namespace {

// Not owned: the installed runner must outlive its use here or be replaced by null first.
FileDialogRunner* fileDialog = nullptr;
TReportWindowRun reportWindow;

QMessageBox::Icon iconOf(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Warning:
            return QMessageBox::Warning;
        case TMessageKind::Error:
            return QMessageBox::Critical;
        case TMessageKind::Information:
            return QMessageBox::Information;
        case TMessageKind::Confirmation:
            return QMessageBox::Question;
    }
    // Reached only by a value outside the four kinds. The switch has no default, so a compiler can
    // warn when a new kind is not handled.
    return QMessageBox::NoIcon;
}

QString titleOf(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Warning:
            return ToWidgetText(StrDlgWarning);
        case TMessageKind::Error:
            return ToWidgetText(StrDlgError);
        case TMessageKind::Information:
            return ToWidgetText(StrDlgInformation);
        case TMessageKind::Confirmation:
            return ToWidgetText(StrDlgConfirm);
    }
    return {};
}

// Qt's own buttons, so that they read in the language of the Qt translation loaded at start.
QAbstractButton* addButton(QMessageBox& box, QMessageBox::StandardButton which, const char* name) {
    // The box owns the button, so the pointer is good only while the box exists.
    QAbstractButton* button = box.addButton(which);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

enum class TBoxButtons { Ok, YesNo, OkCancel, YesNoCancel };

// Yes for the box's first button (Yes or OK), No for its No, Cancel for anything else.
TAnswer runMessageBox(TMessageKind kind, const std::string& text, TBoxButtons buttons) {
    // Created without buttons, since they are added below under their own names. The active window
    // becomes the parent, which keeps the box in front of it; with no active window the parent is
    // null.
    QMessageBox box(iconOf(kind), titleOf(kind), ToWidgetText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageDlg"));
    box.setFont(FormFont());
    QAbstractButton* accept = nullptr;
    QAbstractButton* no = nullptr;
    if (buttons == TBoxButtons::YesNo || buttons == TBoxButtons::YesNoCancel) {
        accept = addButton(box, QMessageBox::Yes, "btnYes");
        no = addButton(box, QMessageBox::No, "btnNo");
        box.setDefaultButton(QMessageBox::Yes);
        // Escape and closing the box count as a click on this button: No in a Yes/No box, Cancel
        // where there is one. The Cancel button is created only for the three-button box.
        box.setEscapeButton(buttons == TBoxButtons::YesNo ? no
                                                          : addButton(box, QMessageBox::Cancel, "btnCancel"));
    } else if (buttons == TBoxButtons::OkCancel) {
        accept = addButton(box, QMessageBox::Ok, "btnOK");
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(addButton(box, QMessageBox::Cancel, "btnCancel"));
    } else {
        // accept stays null here, so this box answers Cancel even when OK is clicked;
        // ShowMessage() ignores the answer.
        QAbstractButton* ok = addButton(box, QMessageBox::Ok, "btnOK");
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    // The null tests matter: clickedButton() can itself be null, and comparing it with an unset
    // accept would otherwise count as Yes. In an OK/Cancel box, OK gives Yes and Escape gives
    // Cancel.
    if (accept && box.clickedButton() == accept)
        return TAnswer::Yes;
    return no && box.clickedButton() == no ? TAnswer::No : TAnswer::Cancel;
}

std::optional<std::string> notYetAvailable(const char* window) {
    LogError(std::string("The ") + window + " is not available in this build.");
    return std::nullopt;
}

}  // namespace

void QtWindowDialogs::ShowMessage(TMessageKind kind, const std::string& text) {
    runMessageBox(kind, text, TBoxButtons::Ok);
}

bool QtWindowDialogs::AskYesNo(TMessageKind kind, const std::string& text) {
    // No and Escape both give false.
    return runMessageBox(kind, text, TBoxButtons::YesNo) == TAnswer::Yes;
}

bool QtWindowDialogs::AskOkCancel(TMessageKind kind, const std::string& text) {
    // OK is reported as Yes, hence the comparison.
    return runMessageBox(kind, text, TBoxButtons::OkCancel) == TAnswer::Yes;
}

TAnswer QtWindowDialogs::AskYesNoCancel(TMessageKind kind, const std::string& text) {
    return runMessageBox(kind, text, TBoxButtons::YesNoCancel);
}

void InstallFileDialogRunner(FileDialogRunner* runner) {
    // Replaces any earlier runner; null makes the file dialogs unavailable again.
    fileDialog = runner;
}

std::optional<std::string> QtWindowDialogs::ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                                        const std::string& extensions) {
    if (!fileDialog)
        return notYetAvailable("file dialog");
    return fileDialog->Open(kind, startFolder, extensions);
}

std::optional<std::string> QtWindowDialogs::ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                                        TExistingFileQuestion question,
                                                        const std::string& proposedName,
                                                        const std::string& extensions) {
    if (!fileDialog)
        return notYetAvailable("file dialog");
    return fileDialog->Save(kind, startFolder, question, proposedName, extensions);
}

std::optional<std::string> QtWindowDialogs::ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder) {
    if (!fileDialog)
        return notYetAvailable("file dialog");
    return fileDialog->SelectFolder(kind, startFolder);
}

std::optional<TExportChoice> QtWindowDialogs::ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                                            TExportType type) {
    if (!fileDialog) {
        // Called for its log entry only, because its result is an optional string and not an
        // export choice.
        notYetAvailable("file dialog");
        return std::nullopt;
    }
    return fileDialog->Export(kind, startFolder, type);
}

void InstallReportWindow(TReportWindowRun run) {
    // An empty function uninstalls the report window.
    reportWindow = std::move(run);
}

std::optional<std::string> RunReportWindow(TReportKind kind) {
    if (!reportWindow)
        return notYetAvailable("report window");
    return reportWindow(kind);
}

std::optional<std::string> QtWindowDialogs::ExecuteReport(TReportKind kind) {
    // Shares the free function, so reports opened through either route behave alike.
    return RunReportWindow(kind);
}

bool QtWindowDialogs::OpenWithShell(const std::string& path) {
    // fromLocalFile() encodes characters such as spaces or "#" that would otherwise change the
    // meaning of the URL. True means the desktop took the request, not that a program has shown
    // the file.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        return true;
    LogError("Cannot open \"" + path + "\" with the desktop.");
    return false;
}

std::optional<QColor> QtWindowDialogs::AskColor(const QColor& initial) {
    QColorDialog dialog(initial, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    // Qt's own dialog is used on every platform, so its look and its texts come from Qt.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // selectedColor() is meaningful only after the dialog was accepted, hence the early return
    // above.
    return dialog.selectedColor();
}

bool QtWindowDialogs::ExecutePageSetup(QPrinter& printer) {
    // The dialog works on the caller's printer and stores the accepted settings in it, so nothing
    // needs copying back.
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    return dialog.exec() == QDialog::Accepted;
}

void QtWindowDialogs::RestartProgram() {
    // Nothing is started here. quit() only asks the event loop to end, and control returns to the
    // caller first.
    restartRequested_ = true;
    QCoreApplication::quit();
}

bool QtWindowDialogs::StartRequestedRestart(const std::vector<std::string>& parameters) {
    if (!restartRequested_)
        return false;
    // Cleared before the attempt, so one request leads to at most one start, even when that start
    // fails.
    restartRequested_ = false;
    const QString program = QCoreApplication::applicationFilePath();
    QStringList arguments;
    // The parameters are read in the system's 8-bit encoding, as command-line arguments arrive.
    // They must not include the program's name, which is passed separately.
    for (const std::string& parameter : parameters)
        arguments << QString::fromLocal8Bit(parameter.c_str());
    if (QProcess::startDetached(program, arguments))
        return true;
    LogError("Cannot start \"" + program.toStdString() + "\" again.");
    return false;
}
