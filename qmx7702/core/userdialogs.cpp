/*
 * Holds the one set of user dialogs the program asks through and swaps it on demand. Dialogs()
 * hands out the object InstallUserDialogs() installed last; before that, calls reach a headless
 * fallback that logs message texts, answers no and returns no choice, so callers need no null
 * check.
 */
#include "core/userdialogs.h"

#include "core/log.h"

namespace {

// Without a screen nobody can answer: keep the text in the log and take the cautious choice.
class HeadlessDialogs : public UserDialogs {
  public:
    void ShowMessage(TMessageKind, const std::string& text) override { LogError(text); }
    bool AskYesNo(TMessageKind, const std::string& text) override {
        LogError(text);
        return false;
    }
    std::optional<std::string> ExecuteOpen(TDocumentKind, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ExecuteSave(TDocumentKind, const std::string&, TExistingFileQuestion,
                                           const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<TExportChoice> ExecuteExport(const std::string&, TExportType) override {
        return std::nullopt;
    }
    std::optional<std::string> ExecuteReport(TReportKind) override { return std::nullopt; }
    void OpenWithShell(const std::string&) override {}
};

HeadlessDialogs headless;
UserDialogs* installed = &headless;

}  // namespace

UserDialogs& Dialogs() {
    return *installed;
}

void InstallUserDialogs(UserDialogs* dialogs) {
    // Null brings the headless object back. An installed object stays owned by the caller and must
    // outlive its use here.
    installed = dialogs ? dialogs : &headless;
}
