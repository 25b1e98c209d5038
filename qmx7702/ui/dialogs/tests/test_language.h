#pragma once
// Makes a language file with the given text the language of this run.
#include <memory>
#include <string>

#include "core/base/language.h"
#include "ui/tests/support/language_files.h"

inline void UseTestLanguage(const std::string& text) {
    WriteLanguageFile("xx", "[General]\nLanguage=Test\n" + text);
    StoreLanguageCode("xx");
    Lang = std::make_unique<TLanguage>();
}
