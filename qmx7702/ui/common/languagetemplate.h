#pragma once
// The English language file, written from the built-in texts: the file translators start from.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/formtranslation.h"

struct TTranslatedWindow {
    std::unique_ptr<QWidget> Window;
    TWindowKind Kind;
};

// One fresh instance of every window that is translated, with its built-in texts. Each new
// translated form or frame adds itself here.
std::vector<TTranslatedWindow> CreateTranslatedWindows();

// Writes [General] "Language", [Consts] with every named message, then one section per window
// with every key that has a built-in text. Line breaks are written as "¶". False with the reason
// when the file cannot be written.
bool WriteLanguageTemplate(const std::string& path, const std::string& languageName,
                           const std::vector<TTranslatedWindow>& windows, std::string* reason = nullptr);
