#pragma once
#include <string>

// Puts a language file for the code into the program folder's "Languages/" (UTF-8 text, given
// with LF line ends and written with CR LF as the program's own files are).
void WriteLanguageFile(const std::string& code, const std::string& text);
// Stores the code as the chosen language in the settings file.
void StoreLanguageCode(const std::string& code);
