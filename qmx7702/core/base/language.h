#pragma once
// The language manager's core: every user-visible text can be replaced by the chosen language
// file; without one, texts stay as built in (English). Forms and frames are translated by the UI
// through the current section; the named messages (messages.h) are loaded here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TIniFile;

// A named message: its key in the language file's "Consts" section and the variable holding it.
struct TNamedMessage {
    const char* Key;
    std::string* Text;
};
inline constexpr std::size_t NamedMessageCount = 124;
// In key order, which is the order they are loaded in. Defined with the English texts.
extern const std::array<TNamedMessage, NamedMessageCount> NamedMessages;

// One installed language file, as the option window lists it.
struct TLanguageFileEntry {
    std::string DisplayName;  // its [General] "Language"; empty when missing
    std::string Code;
    bool Current = false;  // its code is the one this run started with
};

class TLanguage {
  public:
    // Reads the language code stored in the settings and, when that language's file exists,
    // opens it and loads the named messages from it.
    TLanguage();
    ~TLanguage();
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    bool HasLanguageFile() const { return file_ != nullptr; }
    const std::string& LanguageCode() const { return languageCode_; }

    // The key's text in the language file, or the default; "¶" becomes a line break (CR LF).
    // "¤"-separated alternatives are kept as they are.
    std::string Translate(const std::string& section, const std::string& key,
                          const std::string& defaultText) const;
    // Replaces the variable from "Consts", its current text being the default.
    void TranslateMessage(const std::string& key, std::string& variable) const;
    void LoadMessages() const;

    // The section the component translations read: the form's component name or the frame's
    // class name, set by the UI as it translates a form or frame.
    void SetCurrentSection(std::string section) { currentSection_ = std::move(section); }
    const std::string& CurrentSection() const { return currentSection_; }
    std::string TranslateCaption(const std::string& name, const std::string& defaultText) const;
    std::string TranslateHint(const std::string& name, const std::string& defaultText) const;
    std::string TranslateItem(const std::string& name, int32_t index, const std::string& defaultText) const;
    std::string TranslateColumn(const std::string& name, int32_t index, const std::string& defaultText) const;

    // The language files of the program folder, in the order the file system lists them. Empty
    // when there are none, and the option window then leaves its list untouched.
    std::vector<TLanguageFileEntry> LanguageFiles() const;

    // The text between the file name's last "_" and its last "."; empty when there is no such pair.
    static std::string LanguageCodeOf(const std::string& fileName);
    // Stores the code for the next start: forms and messages are translated only when created.
    static bool SaveLanguage(const std::string& code, std::string* reason = nullptr);

  private:
    std::unique_ptr<TIniFile> file_;
    std::string currentSection_;
    std::string languageCode_;
};

// The program's one language manager, created at start before any window.
extern std::unique_ptr<TLanguage> Lang;
