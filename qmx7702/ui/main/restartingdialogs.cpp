/*
 * Forwards each dialog call unchanged to the wrapped screen dialogs and adds one thing, a note
 * that a restart was asked for. ProgramMain reads that note after the event loop has ended, to
 * keep the set-up and start the new copy, and clears it when a close is refused. The wrapped
 * object is held by reference and must outlive this one; ProgramMain declares it first.
 */
#include "ui/main/restartingdialogs.h"

// The note is made before the call is forwarded, so that a close refused during that call already
// finds a request to forget. Made afterwards, it would bring a forgotten restart back.
void TRestartingDialogs::RestartProgram() {
    restartWanted_ = true;
    screen_.RestartProgram();
}

// The notice that a restart was not done comes through here too, after the request has been
// forgotten.
void TRestartingDialogs::ShowMessage(TMessageKind kind, const std::string& text) {
    screen_.ShowMessage(kind, text);
}

bool TRestartingDialogs::AskYesNo(TMessageKind kind, const std::string& text) {
    return screen_.AskYesNo(kind, text);
}

bool TRestartingDialogs::AskOkCancel(TMessageKind kind, const std::string& text) {
    return screen_.AskOkCancel(kind, text);
}

TAnswer TRestartingDialogs::AskYesNoCancel(TMessageKind kind, const std::string& text) {
    return screen_.AskYesNoCancel(kind, text);
}

std::optional<std::string> TRestartingDialogs::ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                                           const std::string& extensions) {
    return screen_.ExecuteOpen(kind, startFolder, extensions);
}

std::optional<std::string> TRestartingDialogs::ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                                           TExistingFileQuestion question,
                                                           const std::string& proposedName,
                                                           const std::string& extensions) {
    return screen_.ExecuteSave(kind, startFolder, question, proposedName, extensions);
}

std::optional<std::string> TRestartingDialogs::ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder) {
    return screen_.ExecuteSelectFolder(kind, startFolder);
}

std::optional<TExportChoice> TRestartingDialogs::ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                                               TExportType type) {
    return screen_.ExecuteExport(kind, startFolder, type);
}

std::optional<std::string> TRestartingDialogs::ExecuteReport(TReportKind kind) {
    return screen_.ExecuteReport(kind);
}

bool TRestartingDialogs::OpenWithShell(const std::string& path) {
    return screen_.OpenWithShell(path);
}

std::optional<QColor> TRestartingDialogs::AskColor(const QColor& initial) {
    return screen_.AskColor(initial);
}

bool TRestartingDialogs::ExecutePageSetup(QPrinter& printer) {
    return screen_.ExecutePageSetup(printer);
}
