/*
 * Chooses a language file at start and looks up texts in it. The constructor takes the language
 * code from the settings, opens the matching file if there is one and overwrites the named message
 * variables. Later lookups pass through Translate, which falls back to the caller's text; the
 * component lookups also depend on the current section, so that has to be set first. Saving a code
 * changes the settings file and leaves the running object as it is.
 */
#include "core/base/language.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/base/folders.h"
#include "core/base/inifile.h"

namespace fs = std::filesystem;

std::unique_ptr<TLanguage> Lang;

namespace {

// Language files are named after the program file. The build always names it so, and the tests
// run inside another executable, so the name is not taken from the running file.
constexpr std::string_view ProgramFileName = "QMX7702";

// Language files write a line break inside a one-line value as "¶".
std::string withLineBreaks(std::string text) {
    // The sign takes two bytes in UTF-8, as many as CR LF, so stepping on by 2 lands just after
    // the inserted break.
    constexpr std::string_view pilcrow = "\u00B6";
    for (auto at = text.find(pilcrow); at != std::string::npos; at = text.find(pilcrow, at + 2))
        text.replace(at, pilcrow.size(), "\r\n");
    return text;
}

std::string languageFolder() {
    // Joined without adding a separator, so the program folder must already end in one.
    return GetExeFolder() + "Languages/";
}

}  // namespace

TLanguage::TLanguage() {
    languageCode_ = TIniFile(GetIniFileName()).ReadString("System", "language", "");
    // With the code "de" this gives "QMX7702_de.lan" in the language folder.
    const std::string path = languageFolder() + std::string(ProgramFileName) + "_" + languageCode_ + ".lan";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return;
    file_ = std::make_unique<TIniFile>(path);
    LoadMessages();
}

// Defined here because destroying file_ needs the complete TIniFile, which the header only
// declares.
TLanguage::~TLanguage() = default;

std::string TLanguage::Translate(const std::string& section, const std::string& key,
                                 const std::string& defaultText) const {
    return withLineBreaks(file_ ? file_->ReadString(section, key, defaultText) : defaultText);
}

void TLanguage::TranslateMessage(const std::string& key, std::string& variable) const {
    // The variable is both default and target, so a key missing from the file keeps the text it
    // had.
    variable = Translate("Consts", key, variable);
}

void TLanguage::LoadMessages() const {
    for (const auto& message : NamedMessages)
        TranslateMessage(message.Key, *message.Text);
}

std::string TLanguage::TranslateCaption(const std::string& name, const std::string& defaultText) const {
    return Translate(currentSection_, name + ".Caption", defaultText);
}

std::string TLanguage::TranslateHint(const std::string& name, const std::string& defaultText) const {
    return Translate(currentSection_, name + ".Hint", defaultText);
}

std::string TLanguage::TranslateItem(const std::string& name, int32_t index,
                                     const std::string& defaultText) const {
    return Translate(currentSection_, name + ".Item[" + std::to_string(index) + "]", defaultText);
}

std::string TLanguage::TranslateColumn(const std::string& name, int32_t index,
                                       const std::string& defaultText) const {
    return Translate(currentSection_, name + ".Column[" + std::to_string(index) + "]", defaultText);
}

namespace {
constexpr const char* kBuiltInLanguageCode = "en";
}

std::vector<TLanguageFileEntry> TLanguage::LanguageFiles() const {
    std::vector<TLanguageFileEntry> entries;
    std::error_code ec;
    // A missing folder or a failing step sets ec and ends the loop, so the caller gets the entries
    // gathered so far instead of an exception.
    for (fs::directory_iterator it(languageFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->path().extension() != ".lan" || !it->is_regular_file(typeError))
            continue;
        TLanguageFileEntry entry;
        entry.DisplayName = TIniFile(it->path().string()).ReadString("General", "Language", "");
        entry.Code = LanguageCodeOf(it->path().filename().string());
        // Without a language file the texts are the built-in English ones, which the English file
        // repeats: that is the language shown.
        entry.Current = file_ ? entry.Code == languageCode_ : entry.Code == kBuiltInLanguageCode;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string TLanguage::LanguageCodeOf(const std::string& fileName) {
    const std::string name = fileName.substr(fileName.find_last_of('/') + 1);
    const auto underscore = name.rfind('_');
    const auto dot = name.rfind('.');
    // "QMX7702_de.lan" has its underscore at 7 and its dot at 10, giving the two characters from
    // 8, "de". In "a.b_c" the underscore follows the dot, so the result is empty.
    if (underscore == std::string::npos || dot == std::string::npos || underscore > dot)
        return {};
    return name.substr(underscore + 1, dot - underscore - 1);
}

bool TLanguage::SaveLanguage(const std::string& code, std::string* reason) {
    // Loads the present settings first, because UpdateFile writes the whole file and the other
    // entries must survive.
    TIniFile settings(GetIniFileName());
    if (!settings.WriteString("System", "language", code)) {
        if (reason)
            *reason = "the language code holds a line break";
        return false;
    }
    return settings.UpdateFile(reason);
}
