#pragma once
// Window dialogs for tests: every call is recorded with its exact text, and every question is
// answered from a script. A question without a scripted answer fails the test and gets the
// cautious answer (No, Cancel); answers left unused when the object dies fail the test too.
// Installs itself for its lifetime.
#include <QColor>
#include <QMarginsF>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/common/windowdialogs.h"

struct TDialogCall {
    std::string Function;              // the interface function's name, e.g. "AskYesNo"
    std::optional<TMessageKind> Kind;  // message boxes and questions only
    std::string Text;                  // the message, or the call's arguments joined by "|"
};

class ScriptedDialogs final : public WindowDialogs {
  public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers, used first in first out per kind of question.
    void AnswerYesNo(bool yes) { yesNo_.push_back(yes); }
    void AnswerOkCancel(bool ok) { okCancel_.push_back(ok); }
    void AnswerYesNoCancel(TAnswer answer) { yesNoCancel_.push_back(answer); }
    void AnswerOpen(std::optional<std::string> path) { open_.push_back(std::move(path)); }
    void AnswerSave(std::optional<std::string> path) { save_.push_back(std::move(path)); }
    void AnswerReport(std::optional<std::string> path) { report_.push_back(std::move(path)); }
    // From now on reports run the installed report window (RunReportWindow) instead of a script.
    void UseReportWindow() { reportWindow_ = true; }
    void AnswerExport(std::optional<TExportChoice> choice) { export_.push_back(std::move(choice)); }
    void AnswerSelectFolder(std::optional<std::string> folder) { folders_.push_back(std::move(folder)); }
    void AnswerColor(std::optional<QColor> color) { colors_.push_back(color); }
    // Margins in millimetres set on the printer's layout; nothing for Cancel.
    void AnswerPageSetup(std::optional<QMarginsF> margins) { pageSetups_.push_back(margins); }

    const std::vector<TDialogCall>& Calls() const { return calls_; }
    // The texts of the message boxes shown (ShowMessage), in order.
    std::vector<std::string> Messages() const;
    bool RestartRequested() const { return restartRequested_; }
    // From now on the desktop has no application for what it is asked to open.
    void NoDesktopHandler() { desktopOpens_ = false; }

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
    void RestartProgram() override;

  private:
    std::vector<TDialogCall> calls_;
    std::deque<bool> yesNo_, okCancel_;
    std::deque<TAnswer> yesNoCancel_;
    std::deque<std::optional<std::string>> open_, save_, report_, folders_;
    std::deque<std::optional<TExportChoice>> export_;
    std::deque<std::optional<QColor>> colors_;
    std::deque<std::optional<QMarginsF>> pageSetups_;
    bool restartRequested_ = false;
    bool reportWindow_ = false;
    bool desktopOpens_ = true;
};
