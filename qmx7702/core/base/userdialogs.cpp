#include "core/base/userdialogs.h"

#include <filesystem>

#include "core/base/log.h"
#include "core/base/messages.h"

void HeadlessDialogs::ShowMessage(TMessageKind, const std::string& text) {
    LogError(text);
}

bool HeadlessDialogs::AskYesNo(TMessageKind, const std::string& text) {
    LogError(text);
    return false;
}

TAnswer HeadlessDialogs::AskYesNoCancel(TMessageKind, const std::string& text) {
    LogError(text);
    return TAnswer::Cancel;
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

bool HeadlessDialogs::OpenWithShell(const std::string&) {
    return false;
}

namespace {

HeadlessDialogs headless;
UserDialogs* installed = &headless;

}  // namespace

void OpenReport(const std::string& path) {
    if (Dialogs().OpenWithShell(path))
        return;
    // The text comes from a language file: its values go in by hand, never through printf.
    std::string text = StrReportNotOpened;
    const std::filesystem::path file(path);
    std::size_t from = 0;
    for (const std::string& value : {file.filename().string(), file.parent_path().string()}) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    Dialogs().ShowMessage(TMessageKind::Information, text);
}

UserDialogs& Dialogs() {
    return *installed;
}

void InstallUserDialogs(UserDialogs* dialogs) {
    installed = dialogs ? dialogs : &headless;
}
