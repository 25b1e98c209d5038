#include "ui/common/qtwindowdialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "core/base/log.h"
#include "ui/common/widgettext.h"

namespace {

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
    return QMessageBox::NoIcon;
}

QString titleOf(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Warning:
            return QStringLiteral("Warning");
        case TMessageKind::Error:
            return QStringLiteral("Error");
        case TMessageKind::Information:
            return QStringLiteral("Information");
        case TMessageKind::Confirmation:
            return QStringLiteral("Confirm");
    }
    return {};
}

QPushButton* addButton(QMessageBox& box, const char* text, QMessageBox::ButtonRole role, const char* name) {
    QPushButton* button = box.addButton(QString::fromLatin1(text), role);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// True when the person answered Yes; a box without Yes and No always gives false.
bool runMessageBox(TMessageKind kind, const std::string& text, bool yesNo) {
    QMessageBox box(iconOf(kind), titleOf(kind), ToWidgetText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageDlg"));
    QPushButton* yes = nullptr;
    if (yesNo) {
        yes = addButton(box, "Yes", QMessageBox::YesRole, "btnYes");
        box.setDefaultButton(yes);
        box.setEscapeButton(addButton(box, "No", QMessageBox::NoRole, "btnNo"));
    } else {
        QPushButton* ok = addButton(box, "OK", QMessageBox::AcceptRole, "btnOK");
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    return yes && box.clickedButton() == yes;
}

std::optional<std::string> notYetAvailable(const char* window) {
    LogError(std::string("The ") + window + " is not available in this build.");
    return std::nullopt;
}

}  // namespace

void QtWindowDialogs::ShowMessage(TMessageKind kind, const std::string& text) {
    runMessageBox(kind, text, false);
}

bool QtWindowDialogs::AskYesNo(TMessageKind kind, const std::string& text) {
    return runMessageBox(kind, text, true);
}

std::optional<std::string> QtWindowDialogs::ExecuteOpen(TDocumentKind, const std::string&,
                                                        const std::string&) {
    return notYetAvailable("file dialog");
}

std::optional<std::string> QtWindowDialogs::ExecuteSave(TDocumentKind, const std::string&,
                                                        TExistingFileQuestion, const std::string&,
                                                        const std::string&) {
    return notYetAvailable("file dialog");
}

std::optional<TExportChoice> QtWindowDialogs::ExecuteExport(TDocumentKind, const std::string&, TExportType) {
    notYetAvailable("file dialog");
    return std::nullopt;
}

std::optional<std::string> QtWindowDialogs::ExecuteReport(TReportKind) {
    return notYetAvailable("report window");
}

void QtWindowDialogs::OpenWithShell(const std::string& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        LogError("Cannot open \"" + path + "\" with the desktop.");
}

std::optional<QColor> QtWindowDialogs::AskColor(const QColor& initial) {
    QColorDialog dialog(initial, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

bool QtWindowDialogs::ExecutePageSetup(QPrinter& printer) {
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    return dialog.exec() == QDialog::Accepted;
}

void QtWindowDialogs::RestartProgram() {
    restartRequested_ = true;
    QCoreApplication::quit();
}

bool QtWindowDialogs::StartRequestedRestart() {
    if (!restartRequested_)
        return false;
    restartRequested_ = false;
    const QString program = QCoreApplication::applicationFilePath();
    if (QProcess::startDetached(program, {}))
        return true;
    LogError("Cannot start \"" + program.toStdString() + "\" again.");
    return false;
}
