/*
 * Stands in for the program's dialogs during a test: the constructor installs the object through
 * InstallWindowDialogs and the destructor replaces it with a null pointer. Each interface function
 * first appends a TDialogCall to calls_; where it has a result, that comes from the front of its
 * own queue, from a flag or from the report window. Answers must therefore be queued before the
 * tested code asks, and their order matters only among questions of the same kind.
 */
#include "ui/tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>

#include "ui/common/qtwindowdialogs.h"

namespace {

template <typename Answer>
Answer nextAnswer(std::deque<Answer>& answers, const TDialogCall& call, Answer cautious) {
    // ADD_FAILURE does not end the test, so the asking code still needs a value to go on with.
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted " << call.Function << ": " << call.Text;
        return cautious;
    }
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

// A part gets a separator only once text is non-empty, so a leading empty part would leave no
// trace. The callers put a number first: 2, an empty folder and "xml" give "2||xml".
std::string joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "|") + part;
    return text;
}

}  // namespace

ScriptedDialogs::ScriptedDialogs() {
    InstallWindowDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    InstallWindowDialogs(nullptr);
    // Report answers still queued when UseReportWindow is called count as unused here, since
    // ExecuteReport then bypasses report_.
    const std::size_t unused =
        yesNo_.size() + okCancel_.size() + yesNoCancel_.size() + open_.size() + save_.size() + report_.size() + folders_.size() + export_.size() +
        colors_.size() + pageSetups_.size();
    EXPECT_EQ(unused, 0u) << "scripted answers left unused";
}

std::vector<std::string> ScriptedDialogs::Messages() const {
    std::vector<std::string> texts;
    for (const TDialogCall& call : calls_)
        if (call.Function == "ShowMessage")
            texts.push_back(call.Text);
    return texts;
}

void ScriptedDialogs::ShowMessage(TMessageKind kind, const std::string& text) {
    calls_.push_back({"ShowMessage", kind, text});
}

bool ScriptedDialogs::AskYesNo(TMessageKind kind, const std::string& text) {
    calls_.push_back({"AskYesNo", kind, text});
    return nextAnswer(yesNo_, calls_.back(), false);
}

bool ScriptedDialogs::AskOkCancel(TMessageKind kind, const std::string& text) {
    calls_.push_back({"AskOkCancel", kind, text});
    return nextAnswer(okCancel_, calls_.back(), false);
}

TAnswer ScriptedDialogs::AskYesNoCancel(TMessageKind kind, const std::string& text) {
    calls_.push_back({"AskYesNoCancel", kind, text});
    return nextAnswer(yesNoCancel_, calls_.back(), TAnswer::Cancel);
}

std::optional<std::string> ScriptedDialogs::ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                                        const std::string& extensions) {
    calls_.push_back(
        {"ExecuteOpen", {}, joined({std::to_string(static_cast<int>(kind)), startFolder, extensions})});
    // The empty optional is spelled out with its type because Answer is deduced from this argument
    // as well as from the queue; std::nullopt would not compile.
    return nextAnswer(open_, calls_.back(), std::optional<std::string>());
}

std::optional<std::string> ScriptedDialogs::ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                                        TExistingFileQuestion question,
                                                        const std::string& proposedName,
                                                        const std::string& extensions) {
    // Kind and question are recorded as their enum numbers, so renumbering either enum changes
    // this text.
    calls_.push_back({"ExecuteSave",
                      {},
                      joined({std::to_string(static_cast<int>(kind)), startFolder,
                              std::to_string(static_cast<int>(question)), proposedName, extensions})});
    return nextAnswer(save_, calls_.back(), std::optional<std::string>());
}

std::optional<TExportChoice> ScriptedDialogs::ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                                            TExportType type) {
    calls_.push_back({"ExecuteExport",
                      {},
                      joined({std::to_string(static_cast<int>(kind)), startFolder,
                              std::to_string(static_cast<int>(type))})});
    return nextAnswer(export_, calls_.back(), std::optional<TExportChoice>());
}

std::optional<std::string> ScriptedDialogs::ExecuteSelectFolder(TDocumentKind kind,
                                                                const std::string& startFolder) {
    calls_.push_back({"ExecuteSelectFolder", {}, joined({std::to_string(static_cast<int>(kind)), startFolder})});
    return nextAnswer(folders_, calls_.back(), std::optional<std::string>());
}

std::optional<std::string> ScriptedDialogs::ExecuteReport(TReportKind kind) {
    // Recorded before the branch, so Calls() lists the report whether a window runs or a script
    // answers.
    calls_.push_back({"ExecuteReport", {}, std::to_string(static_cast<int>(kind))});
    if (reportWindow_)
        return RunReportWindow(kind);
    return nextAnswer(report_, calls_.back(), std::optional<std::string>());
}

bool ScriptedDialogs::OpenWithShell(const std::string& path) {
    calls_.push_back({"OpenWithShell", {}, path});
    return desktopOpens_;
}

std::optional<QColor> ScriptedDialogs::AskColor(const QColor& initial) {
    // HexArgb puts alpha first: opaque red is recorded as "#ffff0000".
    calls_.push_back({"AskColor", {}, initial.name(QColor::HexArgb).toStdString()});
    return nextAnswer(colors_, calls_.back(), std::optional<QColor>());
}

bool ScriptedDialogs::ExecutePageSetup(QPrinter& printer) {
    calls_.push_back({"ExecutePageSetup", {}, printer.pageLayout().pageSize().name().toStdString()});
    // Empty stands both for a scripted Cancel and for a missing answer; either way the printer's
    // margins stay as they were.
    const std::optional<QMarginsF> margins =
        nextAnswer(pageSetups_, calls_.back(), std::optional<QMarginsF>());
    if (!margins)
        return false;
    // Margins the printer refuses fail the test, but the caller is still told the setup was
    // accepted.
    EXPECT_TRUE(printer.setPageMargins(*margins, QPageLayout::Millimeter)) << "margins outside the page";
    return true;
}

void ScriptedDialogs::RestartProgram() {
    calls_.push_back({"RestartProgram", {}, ""});
    // Only noted here; the test process keeps running.
    restartRequested_ = true;
}
