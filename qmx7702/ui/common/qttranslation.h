#pragma once
// Qt's own texts (the standard buttons of message boxes, the texts of its dialogs and context
// menus) in the language the program runs in.
#include <QTranslator>
#include <memory>
#include <string>

// Installs Qt's translation for the language code and returns it; it stays in force while the
// translator lives. None when Qt has no translation for that code (English needs none).
std::unique_ptr<QTranslator> InstallQtTranslation(const std::string& languageCode);

// The screen's numbers take the separators of the language code's locale; English's for an
// empty code.
void UseLanguageNumbers(const std::string& languageCode);
