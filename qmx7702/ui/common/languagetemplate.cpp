/*
 * Writes each built-in text under the key it is later looked up by. Language name, messages and
 * window texts all pass through write() into a side file, and the first failure ends the run,
 * leaving the file at path as it was. Only a finished side file is renamed.
 */
#include "ui/common/languagetemplate.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/base/inifile.h"
#include "core/base/language.h"

namespace {

// A value is one line: line breaks become the language files' "¶".
std::string asOneLine(std::string text) {
    constexpr std::string_view pilcrow = "\u00B6";
    // The pair must go first: "a\r\nb" becomes "a¶b", whereas replacing "\n" first would leave the
    // "\r" in the value. Each search resumes after the inserted mark.
    for (std::string_view lineBreak : {std::string_view("\r\n"), std::string_view("\n")}) {
        for (auto at = text.find(lineBreak); at != std::string::npos;
             at = text.find(lineBreak, at + pilcrow.size()))
            text.replace(at, lineBreak.size(), pilcrow);
    }
    return text;
}

bool write(TIniFile& file, const std::string& section, const std::string& key, const std::string& text,
           std::string* reason) {
    if (file.WriteString(section, key, asOneLine(text)))
        return true;
    if (reason)
        *reason = "cannot write [" + section + "] " + key;
    return false;
}

}  // namespace

bool WriteLanguageTemplate(const std::string& path, const std::string& languageName,
                           const std::vector<TTranslatedWindow>& windows, std::string* reason) {
    // Built from nothing, so that keys no window has any more do not linger, and renamed over the
    // old file only when complete.
    const std::string building = path + ".new";
    std::error_code ec;
    std::filesystem::remove(building, ec);
    TIniFile file(building);
    if (!write(file, "General", "Language", languageName, reason))
        return false;
    for (const TNamedMessage& message : NamedMessages) {
        if (!write(file, "Consts", message.Key, *message.Text, reason))
            return false;
    }
    for (const TTranslatedWindow& window : windows) {
        const std::string section = LanguageSectionOf(*window.Window, window.Kind);
        for (const TLanguageKey& key : LanguageKeysOf(*window.Window, window.Kind)) {
            // A text that is empty when the template is written gets no key.
            if (!key.Text.empty() && !write(file, section, key.Key, key.Text, reason))
                return false;
        }
    }
    if (!file.UpdateFile(reason))
        return false;
    // rename() sets ec afresh, so the ignored outcome of remove() cannot affect the result.
    std::filesystem::rename(building, path, ec);
    if (ec && reason)
        *reason = "cannot replace " + path + ": " + ec.message();
    return !ec;
}
