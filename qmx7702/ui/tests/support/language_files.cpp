/*
 * Prepares on disk what a test of the language choice needs: the language file and the stored
 * code.
 */
#include "ui/tests/support/language_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/tests/support/temp_dir.h"

void WriteLanguageFile(const std::string& code, const std::string& text) {
    const std::string folder = GetExeFolder() + "Languages/";
    std::filesystem::create_directories(folder);
    std::string crlf;
    // Every LF gains a CR, so text that already has CR LF would end up with two.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeFileBytes(folder + "QMX7702_" + code + ".lan", crlf);
}

void StoreLanguageCode(const std::string& code) {
    TIniFile settings(GetIniFileName());
    // A failed ASSERT leaves only this function; the calling test continues.
    ASSERT_TRUE(settings.WriteString("System", "language", code));
    std::string reason;
    ASSERT_TRUE(settings.UpdateFile(&reason)) << reason;
}
