#pragma once
// The program's window dialogs with the restart kept apart: a restart asked for (after a language
// change) ends the event loop, and the new copy is started only after this one has released its
// single-instance guard. A close that is refused meanwhile forgets the request, so a later
// ordinary exit does not restart.
#include "ui/common/windowdialogs.h"

class TRestartingDialogs final : public WindowDialogs {
  public:
    // screen answers everything; its RestartProgram asks the event loop to end.
    explicit TRestartingDialogs(WindowDialogs& screen) : screen_(screen) {}

    bool RestartWanted() const { return restartWanted_; }
    void ForgetRestart() { restartWanted_ = false; }

    void RestartProgram() override;
    void ShowMessage(TMessageKind kind, const std::string& text) override;
    bool AskYesNo(TMessageKind kind, const std::string& text) override;
    bool AskOkCancel(TMessageKind kind, const std::string& text) override;
    TAnswer AskYesNoCancel(TMessageKind kind, const std::string& text) override;
    std::optional<std::string> ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                           const std::string& extensions) override;
    std::optional<std::string> ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                           TExistingFileQuestion question, const std::string& proposedName,
                                           const std::string& extensions) override;
    std::optional<std::string> ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder) override;
    std::optional<TExportChoice> ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                               TExportType type) override;
    std::optional<std::string> ExecuteReport(TReportKind kind) override;
    bool OpenWithShell(const std::string& path) override;
    std::optional<QColor> AskColor(const QColor& initial) override;
    bool ExecutePageSetup(QPrinter& printer) override;

  private:
    WindowDialogs& screen_;
    bool restartWanted_ = false;
};
