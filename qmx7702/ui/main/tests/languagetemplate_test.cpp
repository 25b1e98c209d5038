/*
 * Checks the writer of language templates and holds the shipped language files to what it
 * produces. Templates are written from the program's own windows or from sample ones, then
 * compared byte for byte or read back by key. Other tests follow a language through the program
 * folder: building a TLanguage reads the stored language code and replaces the global message
 * texts. The language file and the code therefore have to be in place before that object is made.
 */
#include "ui/common/languagetemplate.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "ui/tests/support/sample_form.h"
#include "ui/tests/support/language_files.h"
#include "ui/tests/support/program_folder.h"
#include "core/tests/support/temp_dir.h"
#include "ui/common/formtranslation.h"
#include "ui/common/languagelist.h"

namespace {

// Both paths lead to the data in the source tree, not to copies in a program folder. The directory
// is joined without a separator, so the macro's value has to end in one.
const std::string shippedEnglish = std::string(QMX_DATA_SOURCE_DIR) + "Languages/QMX7702_en.lan";
const std::string shippedGerman = std::string(QMX_DATA_SOURCE_DIR) + "Languages/QMX7702_de.lan";

// The whole file is compared, so the order of the keys and the line endings count as much as the
// texts. A changed caption or message fails here until the shipped file is written anew.
TEST(LanguageTemplate, TheShippedEnglishFileIsWhatTheToolWritesNow) {
    TempDir dir;
    std::string reason;
    ASSERT_TRUE(WriteLanguageTemplate(dir.file("en.lan"), "English", CreateTranslatedWindows(), &reason))
        << reason;
    EXPECT_EQ(readFileBytes(dir.file("en.lan")), readFileBytes(shippedEnglish))
        << "regenerate it with tools/qmxlangtemplate";
}

TEST(LanguageTemplate, WindowSectionsHoldEveryBuiltInTextAndReadBackUnchanged) {
    std::vector<TTranslatedWindow> windows;
    windows.push_back({std::make_unique<TSampleWin>(), TWindowKind::Form});
    auto& form = static_cast<TSampleWin&>(*windows[0].Window);
    // A text of two lines cannot stand as it is in one line of the file. It is written as
    // "Two¶lines" and has to become two lines again when the form is translated.
    form.lblNote->setText("Two\nlines");
    windows.push_back({std::make_unique<TSamplePanel>(nullptr), TWindowKind::Frame});
    const std::string path = GetExeFolder() + "Languages/QMX7702_en.lan";
    std::filesystem::create_directories(GetExeFolder() + "Languages");
    // Leaves an older file in the way. Its section must be gone afterwards, which shows that the
    // template replaces the file and does not merge into it.
    writeFileBytes(path, "[Stale]\r\nOld=1\r\n");
    ASSERT_TRUE(WriteLanguageTemplate(path, "English", windows));

    const TIniFile file(path);
    EXPECT_FALSE(file.SectionExists("Stale"));
    EXPECT_EQ(file.ReadString("General", "Language", ""), "English");
    // One key for each named message, no more and no fewer.
    EXPECT_EQ(file.ReadSection("Consts").size(), NamedMessageCount);
    EXPECT_EQ(file.ReadString("SampleWin", "Caption", ""), "Sample");
    EXPECT_EQ(file.ReadString("SampleWin", "lblNote.Caption", ""), "Two\u00B6lines");
    EXPECT_EQ(file.ReadString("SampleWin", "rgScheme.Item[1]", ""), "White");
    EXPECT_EQ(file.ReadString("SampleWin", "lvCurves.Column[1]", ""), "Date");
    EXPECT_FALSE(file.ValueExists("SampleWin", "lblNote.Hint")) << "keys without a text are left out";
    // The button belongs to the frame, so it may appear only in the section of the frame and not
    // in that of the form.
    EXPECT_FALSE(file.ValueExists("SampleWin", "btnInFrame.Caption"));
    EXPECT_EQ(file.ReadString("TSamplePanel", "btnInFrame.Caption", ""), "Frame button");

    // Used as the language file, the template changes no text.
    StoreLanguageCode("en");
    // Built only after the file is written and the code stored, as it looks for both. Without the
    // check for a language file, the built-in texts alone would satisfy what follows.
    TLanguage language;
    ASSERT_TRUE(language.HasLanguageFile());
    EXPECT_EQ(StrDeviceDtReadyTimeout,
              "Device Error!\r\n  Data ready timeout.\r\n\r\nCheck device connection and try again.");
    // A new form with its built-in texts, given the same note as the first. If the sign for the
    // line break were not turned back, the label would show it as a character.
    TSampleWin fresh;
    fresh.lblNote->setText("Two\nlines");
    TranslateForm(language, fresh);
    EXPECT_EQ(fresh.lblNote->text(), "Two\nlines");
    EXPECT_EQ(fresh.windowTitle(), "Sample");
}

// Placeholders and line breaks a translation must keep for the code that fills and shows it.
std::string shapeOf(const std::string& text) {
    // Picks out %s, %d and the sign ¤ in the order they occur and drops all else: "%d of %s" gives
    // "%d%s". A translation that swaps two different placeholders therefore no longer matches.
    static const QRegularExpression marks(QStringLiteral("%[sd]|\u00A4"));
    std::string shape;
    for (auto it = marks.globalMatch(QString::fromStdString(text)); it.hasNext();)
        shape += it.next().captured().toStdString();
    return shape;
}

// The section names of a language file, in file order.
std::vector<std::string> sectionsOf(const std::string& path) {
    std::vector<std::string> sections;
    // Read as binary so that the carriage return stays at the end of each line on every platform
    // and is taken off by hand below.
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A bare "[]" has two characters and is passed over. For "[Consts]", with eight, the six
        // between the brackets are kept.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            sections.push_back(line.substr(1, line.size() - 2));
    }
    return sections;
}

// Every text of the template (named messages, every window's captions, hints, items and columns)
// is in the German file with the placeholders and alternatives the code relies on, and the German
// file holds nothing the program no longer has: the two cannot drift apart unnoticed.
TEST(LanguageTemplate, TheGermanFileTranslatesEveryKeyOfTheEnglishOne) {
    const TIniFile english(shippedEnglish);
    const TIniFile german(shippedGerman);
    EXPECT_EQ(german.ReadString("General", "Language", ""), "Deutsch");
    const std::vector<std::string> sections = sectionsOf(shippedEnglish);
    // Two files that could not be read would both give empty lists, which are equal. This stops
    // the test before it passes on nothing.
    ASSERT_GE(sections.size(), 3u);
    EXPECT_EQ(sectionsOf(shippedGerman), sections);
    std::size_t keys = 0;
    for (const std::string& section : sections) {
        for (const std::string& key : english.ReadSection(section)) {
            ++keys;
            // A missing key ends the test at once, since comparing its text would mean nothing.
            // Differing marks are only noted, so one run can list several.
            ASSERT_TRUE(german.ValueExists(section, key)) << "[" << section << "] " << key << " is missing";
            EXPECT_EQ(shapeOf(german.ReadString(section, key, "")), shapeOf(english.ReadString(section, key, "")))
                << "[" << section << "] " << key;
        }
        // The opposite direction: finds keys that only the German file still has, which the loop
        // above cannot see.
        for (const std::string& key : german.ReadSection(section))
            EXPECT_TRUE(english.ValueExists(section, key)) << "[" << section << "] " << key << " is no longer used";
    }
    // More keys than named messages means that the sections of the windows were gone through too.
    EXPECT_GT(keys, NamedMessageCount);
    // Goes by the program's own table, so a message absent from both files is still found.
    for (const TNamedMessage& message : NamedMessages)
        EXPECT_TRUE(german.ValueExists("Consts", message.Key)) << message.Key;
}

TEST(LanguageTemplate, SwitchingToGermanShowsAtTheNextStart) {
    BuildProgramFolder(testFolders().program);
    {
        // The block stands for the first run of the program. Its language object is gone before
        // the next one is built, as at a real restart.
        TLanguage language;
        QComboBox combo;
        TLanguageList list;
        list.Fill(combo, language);
        const int german = combo.findText("Deutsch");
        ASSERT_GE(german, 0);
        EXPECT_EQ(combo.currentIndex(), combo.findText("English")) << "the built-in texts are English";
        // Takes the index in the combo box, so the list must have been filled first. Saving
        // changes nothing on screen: the message checked next is still English.
        ASSERT_TRUE(list.SaveLanguage(german));
        EXPECT_EQ(StrStopMeasFirst, "Stop measurement first!");
    }
    // Only this new object picks up the stored code "de" and puts the German texts in place.
    TLanguage restarted;
    EXPECT_EQ(restarted.LanguageCode(), "de");
    EXPECT_EQ(StrStopMeasFirst, "Beenden Sie zuerst die Messung!");
    EXPECT_EQ(StrFolderStrExist, "Folgender Ordner existiert bereits!\r\n\r\n\"%s\"");
}

TEST(ProgramFolder, HoldsTheDefaultSweepAndTheLanguageFiles) {
    BuildProgramFolder(testFolders().program);
    for (const char* name : {"Default.cfg", "Languages/QMX7702_en.lan", "Languages/QMX7702_de.lan"})
        EXPECT_TRUE(std::filesystem::is_regular_file(testFolders().program + name)) << name;
    // For the default sweep being present is not enough: its contents must equal those of the
    // source file.
    EXPECT_EQ(readFileBytes(testFolders().program + "Default.cfg"),
              readFileBytes(std::string(QMX_DATA_SOURCE_DIR) + "Default.cfg"));
}

}  // namespace
