#pragma once
// The dialogs of the running program. Each modal dialog and each of its answer buttons carries an
// object name, so that tests can answer them: "MessageDlg" with "btnOK", "btnYes", "btnNo",
// "btnCancel";
// "ColorDialog"; "PageSetupDialog".
#include <functional>
#include <string>
#include <vector>

#include "ui/common/windowdialogs.h"

// The program's file dialog. It lives in a folder above this one, so the program installs it
// at start-up; until then the file dialogs are logged and cancelled.
class FileDialogRunner {
  public:
    virtual ~FileDialogRunner() = default;
    virtual std::optional<std::string> Open(TDocumentKind kind, const std::string& startFolder,
                                            const std::string& extensions) = 0;
    virtual std::optional<std::string> Save(TDocumentKind kind, const std::string& startFolder,
                                            TExistingFileQuestion question, const std::string& proposedName,
                                            const std::string& extensions) = 0;
    virtual std::optional<std::string> SelectFolder(TDocumentKind kind, const std::string& startFolder) = 0;
    virtual std::optional<TExportChoice> Export(TDocumentKind kind, const std::string& startFolder,
                                                TExportType type) = 0;
};
// nullptr uninstalls it. The caller keeps the object alive while it is installed.
void InstallFileDialogRunner(FileDialogRunner* runner);

// The report window lives above this folder too and is installed the same way; an empty
// function uninstalls it. The run answers the produced report file, nothing when none was made.
using TReportWindowRun = std::function<std::optional<std::string>(TReportKind kind)>;
void InstallReportWindow(TReportWindowRun run);
// The installed report window; without one the report is logged and cancelled.
std::optional<std::string> RunReportWindow(TReportKind kind);

class QtWindowDialogs final : public WindowDialogs {
  public:
    void ShowMessage(TMessageKind kind, const std::string& text) override;
    bool AskYesNo(TMessageKind kind, const std::string& text) override;
    bool AskOkCancel(TMessageKind kind, const std::string& text) override;
    TAnswer AskYesNoCancel(TMessageKind kind, const std::string& text) override;

    std::optional<std::string> ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                           const std::string& extensions) override;
    std::optional<std::string> ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                           TExistingFileQuestion question, const std::string& proposedName,
                                           const std::string& extensions) override;
    std::optional<TExportChoice> ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                               TExportType type) override;
    std::optional<std::string> ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder) override;
    std::optional<std::string> ExecuteReport(TReportKind kind) override;
    bool OpenWithShell(const std::string& path) override;

    std::optional<QColor> AskColor(const QColor& initial) override;
    bool ExecutePageSetup(QPrinter& printer) override;

    // Asks the application to quit and remembers the restart. The new copy is started by
    // StartRequestedRestart once this one has released its single-instance guard; started any
    // earlier it would find this copy still running and end at once.
    void RestartProgram() override;
    bool RestartRequested() const { return restartRequested_; }
    // Starts the program's executable again, with these parameters, when a restart was asked
    // for; true when started.
    bool StartRequestedRestart(const std::vector<std::string>& parameters);

  private:
    bool restartRequested_ = false;
};
