#include "core/base/userdialogs.h"

#include "core/base/log.h"

void HeadlessDialogs::ShowMessage(TMessageKind, const std::string& text) {
    LogError(text);
}

bool HeadlessDialogs::AskYesNo(TMessageKind, const std::string& text) {
    LogError(text);
    return false;
}

std::optional<std::string> HeadlessDialogs::ExecuteOpen(TDocumentKind, const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<std::string> HeadlessDialogs::ExecuteSave(TDocumentKind, const std::string&, TExistingFileQuestion,
                                                        const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<TExportChoice> HeadlessDialogs::ExecuteExport(TDocumentKind, const std::string&, TExportType) {
    return std::nullopt;
}

std::optional<std::string> HeadlessDialogs::ExecuteReport(TReportKind) {
    return std::nullopt;
}

void HeadlessDialogs::OpenWithShell(const std::string&) {}

namespace {

HeadlessDialogs headless;
UserDialogs* installed = &headless;

}  // namespace

UserDialogs& Dialogs() {
    return *installed;
}

void InstallUserDialogs(UserDialogs* dialogs) {
    installed = dialogs ? dialogs : &headless;
}
