/*
 * Sends each request for the person at the screen to one installed object, reached through
 * Dialogs(), and status texts to one installed function. The pointer starts at a built-in headless
 * object and falls back to it on nullptr, so callers need no null check. Both are plain globals
 * without a lock.
 */
#include "core/base/userdialogs.h"

#include <utility>

#include "core/base/filefault.h"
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

// The message goes through the same dialogs that could not open the file; with the headless ones,
// whose OpenWithShell returns false, it becomes an error line in the log.
void OpenOrTellWhere(const std::string& path, const std::string& notOpened) {
    if (!Dialogs().OpenWithShell(path))
        Dialogs().ShowMessage(TMessageKind::Information, FillFileAndFolder(notOpened, path));
}

void OpenReport(const std::string& path) {
    OpenOrTellWhere(path, StrReportNotOpened);
}

UserDialogs& Dialogs() {
    return *installed;
}

void InstallUserDialogs(UserDialogs* dialogs) {
    installed = dialogs ? dialogs : &headless;
}

namespace {
std::function<void(const std::string&)> statusLine;
}

void InstallStatusLine(std::function<void(const std::string& text)> show) {
    statusLine = std::move(show);
}

void ShowStatus(const std::string& text) {
    // Calling an empty std::function would throw std::bad_function_call, so without a status line
    // the text is dropped.
    if (statusLine)
        statusLine(text);
}
