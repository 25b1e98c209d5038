/*
 * Writes small language files, stores a language code, and checks what the list puts into a combo
 * box and what it saves back. A TLanguage is handed with the combo box to Fill, after which the
 * tests look at Codes() or call SaveLanguage. Where files matter, they and the stored code are in
 * place before the TLanguage is made. The result of a save is read from the ini file itself, not
 * from the list.
 */
#include "ui/common/languagelist.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <algorithm>
#include <filesystem>
#include <string>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "ui/tests/support/language_files.h"

namespace {

std::string storedCode() {
    return TIniFile(GetIniFileName()).ReadString("System", "language", "<none>");
}

// Pads to two digits: 7 gives "l07" and 22 gives "l22".
std::string codeOf(int i) {
    return (i < 10 ? "l0" : "l") + std::to_string(i);
}

TEST(LanguageList, ListsMoreFilesThanTheOldTableHeldAndSavesTheLastOne) {
    for (int i = 0; i < 25; ++i)
        WriteLanguageFile(codeOf(i), "[General]\nLanguage=Language " + codeOf(i) + "\n");
    StoreLanguageCode(codeOf(22));
    TLanguage language;
    QComboBox combo;
    TLanguageList list;
    list.Fill(combo, language);

    ASSERT_EQ(combo.count(), 25);
    ASSERT_EQ(list.Codes().size(), 25u);
    // Whatever order the folder lists them in, entry i shows the name of the file with code i.
    for (int i = 0; i < combo.count(); ++i)
        EXPECT_EQ(combo.itemText(i).toStdString(), "Language " + list.Codes()[static_cast<std::size_t>(i)]);
    EXPECT_EQ(list.Codes()[static_cast<std::size_t>(combo.currentIndex())], codeOf(22));

    // The position is looked up because the order of the entries is not fixed.
    const auto last = std::find(list.Codes().begin(), list.Codes().end(), codeOf(24)) - list.Codes().begin();
    ASSERT_TRUE(list.SaveLanguage(static_cast<int>(last)));
    EXPECT_EQ(storedCode(), codeOf(24));
}

TEST(LanguageList, AnIndexOutsideTheListStoresNothing) {
    WriteLanguageFile("de", "[General]\nLanguage=Deutsch\n");
    StoreLanguageCode("en");
    TLanguage language;
    QComboBox combo;
    TLanguageList list;
    list.Fill(combo, language);
    // One file makes 0 the only valid index: -1 lies below it, 1 is just past the end and 21 is
    // far beyond.
    for (int index : {-1, 1, 21}) {
        std::string reason;
        EXPECT_FALSE(list.SaveLanguage(index, &reason)) << index;
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(storedCode(), "en");
}

// The texts are then the built-in English ones.
TEST(LanguageList, StoredCodeWithoutItsFileSelectsEnglish) {
    WriteLanguageFile("en", "[General]\nLanguage=English\n");
    WriteLanguageFile("fr", "[General]\n");
    StoreLanguageCode("de");
    TLanguage language;
    EXPECT_FALSE(language.HasLanguageFile());
    QComboBox combo;
    TLanguageList list;
    list.Fill(combo, language);
    ASSERT_EQ(combo.count(), 2);
    // Either order is accepted: with "fr" at 0, English must be at 1 - 0 = 1, otherwise at 0.
    const int french = list.Codes()[0] == "fr" ? 0 : 1;
    EXPECT_EQ(combo.currentIndex(), 1 - french);
    EXPECT_EQ(combo.itemText(french), "");  // no display name in the file
}

TEST(LanguageList, WithoutLanguageFilesTheComboBoxIsLeftAsItWas) {
    TLanguage language;
    QComboBox combo;
    combo.addItems({"kept", "as is"});
    combo.setCurrentIndex(1);
    TLanguageList list;
    list.Fill(combo, language);  // no "Languages" folder at all
    // This makes "other.txt" a folder as well, so "Languages" exists but holds no file.
    std::filesystem::create_directories(GetExeFolder() + "Languages/other.txt");
    list.Fill(combo, language);  // a folder holding no language file
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(list.Codes().empty());
    EXPECT_FALSE(list.SaveLanguage(0));
}

}  // namespace
