#pragma once
// Translation of windows from the language file when they are created.
//
// A form (a window: main window, dialog) reads the section named after its object name; a frame
// (an embedded panel class, named "T...Panel" and declared with Q_OBJECT) reads the section named
// after its class. Inside the section, each component the window owns is found by its object name:
// "<name>.Caption", "<name>.Hint", "<name>.Item[i]" and "<name>.Column[i]". The components a window
// owns are its named descendants, except those inside embedded frames and other windows, which
// translate themselves. A missing key keeps the built-in text.
#include <string>
#include <vector>

class QObject;
class QWidget;
class TLanguage;

// Forms call it when created, before use. It sets the language's current section also when there
// is no language file.
void TranslateForm(TLanguage& language, QWidget& form);
// Frames call it in their constructor.
void TranslateFrame(TLanguage& language, QWidget& frame);

// Whether the component's class has translatable texts.
bool IsTranslatable(const QObject& component);
// Translates one component in the language's current section.
void TranslateComponent(const TLanguage& language, QObject& component);

enum class TWindowKind { Form, Frame };

// The section a window reads.
std::string LanguageSectionOf(const QWidget& window, TWindowKind kind);

// One text a window shows, under the key it is translated with.
struct TLanguageKey {
    std::string Key;
    std::string Text;  // UTF-8; line breaks as "\n"
};
// Every translatable text of the window in translation order, as the language template lists it.
std::vector<TLanguageKey> LanguageKeysOf(QWidget& window, TWindowKind kind);
