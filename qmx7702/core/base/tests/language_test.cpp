/*
 * Checks the built-in English messages and how TLanguage replaces them with texts from a language
 * file. NamedMessages ties each key to a global string, and building a TLanguage reads the
 * language code from the settings file, looks for the matching file in the Languages folder and
 * overwrites the strings it finds there. Texts for windows are instead looked up on request in a
 * current section, with the English text passed in as the fallback. As the strings are global, the
 * fixture saves them before each test and restores them afterwards.
 */
#include "core/base/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/tests/support/temp_dir.h"
#include "core/tests/support/utf16le.h"

namespace fs = std::filesystem;

// Reads the global strings directly, so it passes only while tests that load a language file put
// the English texts back.
TEST(NamedMessages, EnglishTextsAreBuiltIn) {
    const std::pair<const std::string*, std::string> cases[] = {
        {&StrSiMikro, "\xC2\xB5"},
        {&StrUnitOhm, "\xCE\xA9"},
        {&StrUnitVoltPP, "Vpp"},
        {&StrStopMeasFirst, "Stop measurement first!"},
        {&StrFileExistOverwrite, "File Exists!\r\nOverwrite will delete original file.\r\n\r\nContinue?"},
        {&StrFolderStrExist, "Following folder exists!\r\n\r\n\"%s\""},
        {&StrDeviceUnknowError, "Device Error! (%d)\r\n\r\n%s\r\n\r\nMeasurement terminated."},
        {&StrNoMeasDataStored, "No measurement data stored in this file!"},
    };
    for (const auto& [text, english] : cases)
        EXPECT_EQ(*text, english);
}

// Each key is spelled from the variable it must name, so a key bound to the wrong variable shows.
TEST(NamedMessages, TableHoldsEveryKeyOnceInKeyOrder) {
// Builds a row from one identifier: #name gives the key's spelling and &name the address of the
// string, so the two cannot drift apart.
#define MESSAGE(name) \
    TNamedMessage {   \
#name, &name  \
    }
    const TNamedMessage expected[] = {
        MESSAGE(StrSiNano),
        MESSAGE(StrSiMikro),
        MESSAGE(StrSiMilli),
        MESSAGE(StrSiKilo),
        MESSAGE(StrSiMega),
        MESSAGE(StrSiGiga),
        MESSAGE(StrUnitVolt),
        MESSAGE(StrUnitVoltPP),
        MESSAGE(StrUnitAmp),
        MESSAGE(StrUnitWatt),
        MESSAGE(StrUnitOhm),
        MESSAGE(StrUnitSiem),
        MESSAGE(StrUnitHz),
        MESSAGE(StrUnitSec),
        MESSAGE(StrUnitMin),
        MESSAGE(StrUnitMeter),
        MESSAGE(StrUnitKG),
        MESSAGE(StrYes),
        MESSAGE(StrNo),
        MESSAGE(StrLog),
        MESSAGE(StrLin),
        MESSAGE(StrMixed),
        MESSAGE(StrErrOpenFile),
        MESSAGE(StrErrSaveFile),
        MESSAGE(StrErrSaveRepFile),
        MESSAGE(StrErrSaveCaliData),
        MESSAGE(StrErrExportFile),
        MESSAGE(StrErrCrtXmlDoc),
        MESSAGE(StrDelCrvFmFile),
        MESSAGE(StrFileExistOverwrite),
        MESSAGE(StrFileExistDataAppend),
        MESSAGE(StrPicFileMissing),
        MESSAGE(StrFolderStrExist),
        MESSAGE(StrRepFolderStrExist),
        MESSAGE(StrReadOnlyFile),
        MESSAGE(StrNewVersionFile),
        MESSAGE(StrNewVersionCaliFile),
        MESSAGE(StrNotValidMeasFile),
        MESSAGE(StrNotValidAnaFile),
        MESSAGE(StrNotValidCaliFile),
        MESSAGE(StrCopyBmpDone),
        MESSAGE(StrCopyWmfDone),
        MESSAGE(StrSerialNumber),
        MESSAGE(StrDeviceNotConnected),
        MESSAGE(StrDeviceRemoved),
        MESSAGE(StrDeviceDtReadyTimeout),
        MESSAGE(StrDeviceDtReadingErr),
        MESSAGE(StrDeviceUnknowError),
        MESSAGE(StrThreadTimeout),
        MESSAGE(StrFileMissing),
        MESSAGE(StrDllFileMissing),
        MESSAGE(StrDllFileOutOfDate),
        MESSAGE(StrDllFileWrongVer),
        MESSAGE(StrErrLoadCaliFile),
        MESSAGE(StrCaliFileMissing),
        MESSAGE(StrLastMeasNotSaved),
        MESSAGE(StrLastNrMeasNotSaved),
        MESSAGE(StrMeasDoneSave),
        MESSAGE(StrAllMeasDoneSave),
        MESSAGE(StrPreMeasAvailSave),
        MESSAGE(StrCreateSeqFirst),
        MESSAGE(StrStopMeasFirst),
        MESSAGE(StrSaveMeasFirst),
        MESSAGE(StrSaveAnaFirst),
        MESSAGE(StrAllAnaCurveRemove),
        MESSAGE(StrNoMeasAppend),
        MESSAGE(StrNoCurveToSave),
        MESSAGE(StrNoCurveToReport),
        MESSAGE(StrErrDiffCalc),
        MESSAGE(StrCohe2Curves),
        MESSAGE(StrErrCoheCalc),
        MESSAGE(StrCoheNoVoltages),
        MESSAGE(StrNoCommFrequency),
        MESSAGE(StrCaliDoneSave),
        MESSAGE(StrAdjustDoneSave),
        MESSAGE(StrPrevCaliDataRestored),
        MESSAGE(StrErrResPrevCaliData),
        MESSAGE(StrNoAvailCaliData),
        MESSAGE(StrMultiStageSettings),
        MESSAGE(StrApplicationRestart),
        MESSAGE(StrRestartNotDone),
        MESSAGE(StrNoMeasDataStored),
        MESSAGE(StrAnaChangedSave),
        MESSAGE(StrReportNotOpened),
        MESSAGE(StrStagesFaultHints),
        MESSAGE(StrExportWritten),
        MESSAGE(StrExportNothing),
        MESSAGE(StrMeasFileSaved),
        MESSAGE(StrFileAndFolder),
        MESSAGE(StrFileNotReadable),
        MESSAGE(StrFileEmpty),
        MESSAGE(StrFileCutOff),
        MESSAGE(StrFileDamaged),
        MESSAGE(StrManualNotOpened),
        MESSAGE(StrStartHints),
        MESSAGE(StrReportCreateHints),
        MESSAGE(StrExportTypeHint),
        MESSAGE(StrCompStandardHint),
        MESSAGE(StrDlgWarning),
        MESSAGE(StrDlgError),
        MESSAGE(StrDlgInformation),
        MESSAGE(StrDlgConfirm),
        MESSAGE(StrAxisFrequency),
        MESSAGE(StrAxisMagnitude),
        MESSAGE(StrAxisPhase),
        MESSAGE(StrAxisImpedance),
        MESSAGE(StrAxisAdmittance),
        MESSAGE(StrAxisRatio),
        MESSAGE(StrAxisVoltage),
        MESSAGE(StrAxisCoherence),
        MESSAGE(StrFootSource),
        MESSAGE(StrFootReceiver),
        MESSAGE(StrFootGrounded),
        MESSAGE(StrFootShorted),
        MESSAGE(StrFootTap),
        MESSAGE(StrFootZeroCal),
        MESSAGE(StrFootNotes),
        MESSAGE(StrFootPoints),
        MESSAGE(StrProcRaw),
        MESSAGE(StrProcFiltered),
        MESSAGE(StrProcSmoothed),
        MESSAGE(StrProcPoints),
        MESSAGE(StrFolderHome),
        MESSAGE(StrFolderData),
    };
#undef MESSAGE
    // Must stop the test on a mismatch, because the loop below indexes expected by the size of
    // NamedMessages.
    ASSERT_EQ(std::size(expected), NamedMessages.size());
    for (std::size_t i = 0; i < NamedMessages.size(); ++i) {
        // Keys are compared as text, since the two tables may hold different pointers to equal
        // literals.
        EXPECT_STREQ(NamedMessages[i].Key, expected[i].Key) << i;
        // Compares addresses, not contents: two variables with the same text would otherwise be
        // mistaken for each other.
        EXPECT_EQ(NamedMessages[i].Text, expected[i].Text) << expected[i].Key;
    }
}

namespace {

// Every test starts from English texts, no settings file and an empty language folder, and
// leaves them so.
class LanguageTest : public testing::Test {
  protected:
    // The texts are copied before the test builds a TLanguage, in table order, so index i in
    // english_ belongs to NamedMessages[i].
    void SetUp() override {
        for (const auto& message : NamedMessages)
            english_.push_back(*message.Text);
        fs::create_directories(languageFolder());
    }
    // Removing the settings file as well keeps a stored language code from reaching the next test;
    // a file that was never written is no error for fs::remove.
    void TearDown() override {
        restoreEnglish();
        fs::remove_all(languageFolder());
        fs::remove(GetIniFileName());
    }

    // Writes through the table's pointers into the global strings. Tests also call it midway to
    // undo a load.
    void restoreEnglish() {
        for (std::size_t i = 0; i < NamedMessages.size(); ++i)
            *NamedMessages[i].Text = english_[i];
    }
    bool allEnglish() const {
        for (std::size_t i = 0; i < NamedMessages.size(); ++i)
            if (*NamedMessages[i].Text != english_[i])
                return false;
        return true;
    }

    static std::string languageFolder() { return testFolders().program + "Languages/"; }
    // Writes a complete settings file with a second section, whose content a later save of the
    // language must leave alone.
    static void storeCode(const std::string& code) {
        writeFileBytes(GetIniFileName(), "[Main]\r\nMainWidth=900\r\n[System]\r\nlanguage=" + code + "\r\n");
    }

    std::vector<std::string> english_;
};

// The pilcrow U+00B6 (C2 B6) stands for a line break and is turned into CR LF on loading, while
// U+00A4 (C2 A4) in a caption is passed on unchanged. Component keys have the form name.Property,
// with an index in brackets for items and columns. Indexes start at 0, so Column[10] is the
// eleventh.
const char* const GermanFile =
    "[General]\r\n"
    "Language=Deutsch\r\n"
    "[Consts]\r\n"
    "StrStopMeasFirst=Messung zuerst\xC2\xB6stoppen!\r\n"
    "StrYes=Ja\r\n"
    "StrDeviceRemoved=Ger\xC3\xA4t entfernt!\xC2\xB6\xC2\xB6Messung beendet.\r\n"
    "[MainWin]\r\n"
    "Caption=Hauptfenster\r\n"
    "miMeasPause.Caption=Pause\xC2\xA4Weiter\r\n"
    "btnStart.Hint=Startet\xC2\xB6"
    "die Messung\r\n"
    "rgMode.Item[1]=Zwei\r\n"
    "lvCurves.Column[10]=Spalte elf\r\n";

// The same content as GermanFile, so that one set of expectations serves both encodings.
const char16_t* const GermanFileUtf16 =
    u"[General]\r\n"
    u"Language=Deutsch\r\n"
    u"[Consts]\r\n"
    u"StrStopMeasFirst=Messung zuerst\u00B6stoppen!\r\n"
    u"StrYes=Ja\r\n"
    u"StrDeviceRemoved=Ger\u00E4t entfernt!\u00B6\u00B6Messung beendet.\r\n"
    u"[MainWin]\r\n"
    u"Caption=Hauptfenster\r\n"
    u"miMeasPause.Caption=Pause\u00A4Weiter\r\n"
    u"btnStart.Hint=Startet\u00B6die Messung\r\n"
    u"rgMode.Item[1]=Zwei\r\n"
    u"lvCurves.Column[10]=Spalte elf\r\n";

}  // namespace

TEST_F(LanguageTest, LanguageFileReplacesTheMessagesItHoldsInEitherEncoding) {
    storeCode("de");
    // The UTF-8 text goes in without a mark, the UTF-16LE one with it.
    const std::pair<const char*, std::string> encodings[] = {{"UTF-8", GermanFile},
                                                             {"UTF-16LE", utf16LeFileBytes(GermanFileUtf16)}};
    for (const auto& [encoding, bytes] : encodings) {
        SCOPED_TRACE(encoding);
        writeFileBytes(languageFolder() + "QMX7702_de.lan", bytes);
        // Building the object is what replaces the global strings; nothing else needs to be
        // called.
        const TLanguage language;
        EXPECT_TRUE(language.HasLanguageFile());
        EXPECT_EQ(language.LanguageCode(), "de");
        EXPECT_EQ(StrStopMeasFirst, "Messung zuerst\r\nstoppen!");
        EXPECT_EQ(StrYes, "Ja");
        // Two pilcrows in a row give two line breaks, and so an empty line.
        EXPECT_EQ(StrDeviceRemoved, "Ger\xC3\xA4t entfernt!\r\n\r\nMessung beendet.");
        EXPECT_EQ(StrNo, "No");  // not in the file
        EXPECT_EQ(StrFileMissing, "Following file is missing!\r\n\r\n\"%s\"");
        // Without this the second round would find the German texts of the first and pass even if
        // UTF-16 were not read.
        restoreEnglish();
    }
}

TEST_F(LanguageTest, ComponentTextsComeFromTheCurrentSection) {
    storeCode("de");
    writeFileBytes(languageFolder() + "QMX7702_de.lan", GermanFile);
    TLanguage language;
    // The file spells the section [MainWin]; the lookup ignores case.
    language.SetCurrentSection("mainwin");
    EXPECT_EQ(language.Translate(language.CurrentSection(), "Caption", "QMX7702"), "Hauptfenster");
    // The English default is returned only if the key is missing, so the German half after U+00A4
    // proves that the file was used. The literals are split because the C of Continue would extend
    // the hex escape.
    EXPECT_EQ(language.TranslateCaption("miMeasPause",
                                        "Pause\xC2\xA4"
                                        "Continue"),
              "Pause\xC2\xA4Weiter");
    // Line breaks are decoded in component texts just as in messages.
    EXPECT_EQ(language.TranslateHint("btnStart", "Start"), "Startet\r\ndie Messung");
    EXPECT_EQ(language.TranslateItem("rgMode", 1, "Two"), "Zwei");
    // Only Item[1] is in the file, so index 0 falls back to the text passed in.
    EXPECT_EQ(language.TranslateItem("rgMode", 0, "One"), "One");
    EXPECT_EQ(language.TranslateColumn("lvCurves", 10, "Column 11"), "Spalte elf");
    EXPECT_EQ(language.TranslateCaption("btnStart", "Start"), "Start");  // key missing

    language.SetCurrentSection("OptionWin");
    EXPECT_EQ(language.TranslateHint("btnStart", "Start"), "Start");  // other section
}

TEST_F(LanguageTest, WithoutItsLanguageFileEverythingStaysEnglish) {
    storeCode("de");
    // A file for some other language is present, which must not be taken in place of the missing
    // German one.
    writeFileBytes(languageFolder() + "QMX7702_fr.lan",
                   "[General]\r\nLanguage=Fran\xC3\xA7"
                   "ais\r\n[Consts]\r\nStrYes=Oui\r\n");

    const TLanguage language;
    EXPECT_FALSE(language.HasLanguageFile());
    // The code is the one stored in the settings, even though no file for it was found.
    EXPECT_EQ(language.LanguageCode(), "de");
    EXPECT_TRUE(allEnglish());
    EXPECT_EQ(language.Translate("MainWin", "Caption", "QMX7702"), "QMX7702");

    auto files = language.LanguageFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Code, "fr");
    // French is not in use, and the stored German has no file, so no listed entry is current.
    EXPECT_FALSE(files[0].Current);

    // The texts are the built-in English ones, which the English file repeats.
    writeFileBytes(languageFolder() + "QMX7702_en.lan", "[General]\r\nLanguage=English\r\n");
    // The same object sees the new file, so the folder is read at each call and not just when the
    // object is built.
    files = language.LanguageFiles();
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Code < b.Code; });
    ASSERT_EQ(files.size(), 2u);
    // English is marked current although the stored code is still "de": the mark follows the texts
    // on display, not the setting.
    EXPECT_TRUE(files[0].Current) << files[0].Code;
    EXPECT_FALSE(files[1].Current);
}

TEST_F(LanguageTest, WithoutSettingsTheCodeIsEmpty) {
    // SetUp writes no settings file, so this covers the very first start.
    const TLanguage language;
    EXPECT_EQ(language.LanguageCode(), "");
    EXPECT_FALSE(language.HasLanguageFile());
}

TEST(LanguageCode, IsTheTextBetweenTheLastUnderscoreAndTheLastDot) {
    // "QMX7702_zh_TW.lan" gives "TW" because the last underscore counts, and
    // "QMX7702_de.backup.lan" gives "de.backup" because the last dot does. In "a.b_c" the dot
    // comes before the underscore, so nothing lies between them. Only the file name may be
    // searched: in "/opt/my_app.d/QMX7702.lan" the folder's underscore would otherwise yield
    // "app.d/QMX7702".
    const std::pair<const char*, const char*> cases[] = {
        {"QMX7702_de.lan", "de"},
        {"QMX7702_zh_TW.lan", "TW"},
        {"QMX7702.lan", ""},
        {"QMX7702_de", ""},
        {"QMX7702_.lan", ""},
        {"QMX7702_de.backup.lan", "de.backup"},
        {"a.b_c", ""},
        {"/opt/my_app.d/QMX7702_fr.lan", "fr"},
        {"/opt/my_app.d/QMX7702.lan", ""},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(TLanguage::LanguageCodeOf(name), code) << name;
}

TEST_F(LanguageTest, LanguageFilesListsEachFileWithItsNameAndCode) {
    storeCode("fr");
    writeFileBytes(languageFolder() + "QMX7702_de.lan", GermanFile);
    // This file has no [General] section, so it has no display name, but it must still be listed.
    writeFileBytes(languageFolder() + "QMX7702_fr.lan", "[Consts]\r\nStrYes=Oui\r\n");
    writeFileBytes(languageFolder() + "QMX7702_ru.lan",
                   utf16LeFileBytes(u"[General]\r\nLanguage=\u0420\u0443\u0441\u0441\u043A\u0438\u0439\r\n"));
    // This has a valid [General] section but the wrong extension, and the folder below has a
    // fitting name but is no file. Neither may appear in the list.
    writeFileBytes(languageFolder() + "readme.txt", "[General]\r\nLanguage=No\r\n");
    fs::create_directory(languageFolder() + "QMX7702_xx.lan");

    const TLanguage language;
    auto files = language.LanguageFiles();
    // Sorted by code so that the checks do not depend on the order in which the files are listed.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Code < b.Code; });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Code, "de");
    EXPECT_EQ(files[0].DisplayName, "Deutsch");
    EXPECT_FALSE(files[0].Current);
    EXPECT_EQ(files[1].Code, "fr");
    EXPECT_EQ(files[1].DisplayName, "");
    // The mark goes to the file matching the stored code "fr", even though that file has no
    // display name.
    EXPECT_TRUE(files[1].Current);
    EXPECT_EQ(files[2].Code, "ru");
    // The name is stored as UTF-16 but comes back as UTF-8, two bytes for each of its seven
    // letters.
    EXPECT_EQ(files[2].DisplayName, "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9");

    // A missing folder gives an empty list and must not throw, even for an object built while the
    // folder existed.
    fs::remove_all(languageFolder());
    EXPECT_TRUE(language.LanguageFiles().empty());
}

TEST_F(LanguageTest, SaveLanguageTakesEffectAtTheNextStart) {
    storeCode("");
    writeFileBytes(languageFolder() + "QMX7702_de.lan", GermanFile);
    // Built before the save, this object plays the running program, whose texts must not change
    // halfway.
    const TLanguage running;

    std::string reason;
    ASSERT_TRUE(TLanguage::SaveLanguage("de", &reason)) << reason;
    // SaveLanguage changes the settings file only: neither the existing object nor the global
    // strings follow.
    EXPECT_EQ(running.LanguageCode(), "");
    EXPECT_EQ(StrYes, "Yes");
    // The other section written by storeCode must survive the save byte for byte.
    EXPECT_NE(readFileBytes(GetIniFileName()).find("[Main]\r\nMainWidth=900\r\n"), std::string::npos);

    // A second object stands for the next start; building it reads the new code and loads the
    // German texts.
    const TLanguage next;
    EXPECT_EQ(next.LanguageCode(), "de");
    EXPECT_EQ(StrYes, "Ja");

    // A line break in the code would start a new line in the settings file, so the save is refused
    // and "de" stays stored.
    EXPECT_FALSE(TLanguage::SaveLanguage("de\nxx", &reason));
    EXPECT_EQ(TLanguage().LanguageCode(), "de");
}
