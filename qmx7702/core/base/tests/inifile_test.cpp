/*
 * Checks reading, changing and saving of INI files through TIniFile, mostly by writing exact
 * bytes, opening them and comparing values or the bytes saved. Reading happens when the object is
 * built, writers change the content in memory, and UpdateFile puts it on disk. Several tests
 * therefore open a second object on the same path to see what was really stored. The later tests
 * guard the user's data: text that would corrupt the file is refused, and a file that could not be
 * read whole is left as it was.
 */
#include "core/base/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/support/temp_dir.h"
#include "core/tests/support/utf16le.h"

namespace fs = std::filesystem;

namespace {

// Directory iteration has no fixed order, so callers compare the names only where a single entry
// is expected, and otherwise just the count. Its main use is to reveal temporary files left behind
// by UpdateFile.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Masks off the file type bits, leaving the nine permission bits, such as 0644. A failing stat is
// reported, and the zeroed struct then gives 0.
uint32_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

}  // namespace

TEST(IniFile, NamesAreCaseInsensitiveValuesTrimmedAndMissingKeysGiveTheDefault) {
    TempDir dir;
    writeFileBytes(dir.file("a.ini"),
                   "[Main]\r\n  MainWidth =  1200  \r\nTitle=\t Two words \r\n[Empty]\r\n");
    TIniFile ini(dir.file("a.ini"));

    // The blanks around both the key and the value in "  MainWidth =  1200  " are dropped. In
    // Title the tab and outer blanks go as well, but the blank between the two words stays.
    EXPECT_EQ(ini.ReadString("MAIN", "mainwidth", "x"), "1200");
    EXPECT_EQ(ini.ReadInteger("main", "MAINWIDTH", 0), 1200);
    EXPECT_EQ(ini.ReadString("Main", "Title", "x"), "Two words");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ini.ReadString("Nowhere", "Title", "fallback"), "fallback");
    EXPECT_TRUE(ini.SectionExists("main"));
    // A header without keys still counts as a section.
    EXPECT_TRUE(ini.SectionExists("EMPTY"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    EXPECT_TRUE(ini.ValueExists("MAIN", "title"));
    EXPECT_FALSE(ini.ValueExists("Main", "Missing"));

    // Writing under another spelling changes the existing entry, not a second one.
    ASSERT_TRUE(ini.WriteInteger("MAIN", "mainWIDTH", 900));
    // The key keeps the spelling found in the file, not the one passed to WriteInteger, and stays
    // in its place before Title.
    EXPECT_EQ(ini.ReadSection("Main"), (std::vector<std::string>{"MainWidth", "Title"}));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_NE(readFileBytes(dir.file("a.ini")).find("[Main]\r\nMainWidth=900\r\n"), std::string::npos);
}

TEST(IniFile, IntegerAndBooleanReadersFallBackOnAnythingButAWholeDecimal) {
    struct Case {
        const char* value;
        // Values beyond the 32-bit range take the default instead of wrapping: 2147483647 is read,
        // while 2147483648, one more, gives 77.
        int32_t integer;  // with the default 77
        // With the default true, only the row "0" can show a value being used rather than the
        // fallback.
        bool boolean;     // with the default true
    };
    const Case cases[] = {
        {"42", 42, true},
        {"-7", -7, true},
        {"+3", 3, true},
        {"0", 0, false},
        {"007", 7, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", INT32_MIN, true},
        {"2147483648", 77, true},
        {"12abc", 77, true},
        {"1.5", 77, true},
        {"0x10", 77, true},
        {"", 77, true},
        {"true", 77, true},
        {"+-1", 77, true},
        {"- 1", 77, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The file is rewritten and opened anew for each case, since an object reads its file when
        // it is built.
        writeFileBytes(dir.file("n.ini"), std::string("[S]\r\nk=") + c.value + "\r\n");
        TIniFile ini(dir.file("n.ini"));
        EXPECT_EQ(ini.ReadInteger("S", "k", 77), c.integer) << '"' << c.value << '"';
        EXPECT_EQ(ini.ReadBool("S", "k", true), c.boolean) << '"' << c.value << '"';
    }
    // The file still holds the last case, so section S exists and only the key is missing.
    TIniFile ini(dir.file("n.ini"));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

TEST(IniFile, FloatReaderTakesPointOrCommaAndOnlyFiniteNumbers) {
    struct Case {
        const char* value;
        double expected;  // with the default -1
    };
    // Comma and point both serve as the decimal sign, but only once: "1,5,2" gives the default.
    // The C library's strtod would accept "nan", "inf" and "0x1p3", and would turn "1e999" into
    // infinity, so these rows catch a reader that hands the text straight to it.
    const Case cases[] = {
        {"1.5", 1.5},      {"1,5", 1.5},       {"-2e3", -2000.0}, {"+0.25", 0.25}, {"10", 10.0},
        {".5", 0.5},       {"2,5E-3", 0.0025}, {"abc", -1.0},     {"", -1.0},      {"1,5,2", -1.0},
        {"1.5 kHz", -1.0}, {"nan", -1.0},      {"inf", -1.0},     {"1e999", -1.0}, {"0x1p3", -1.0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFileBytes(dir.file("f.ini"), std::string("[S]\r\nk=") + c.value + "\r\n");
        EXPECT_DOUBLE_EQ(TIniFile(dir.file("f.ini")).ReadFloat("S", "k", -1.0), c.expected)
            << '"' << c.value << '"';
    }
}

TEST(IniFile, WritersUseTheFixedFormatsAndReadBack) {
    struct Case {
        double value;
        const char* text;
    };
    // The texts are what printf gives for %.15g: up to fifteen significant digits, no trailing
    // zeros, and an exponent of at least two digits, as in 1e-07.
    const Case floats[] = {{0.1, "0.1"},
                           {2000000.0, "2000000"},
                           {-12.5, "-12.5"},
                           {1.0 / 3.0, "0.333333333333333"},
                           {1e-7, "1e-07"}};
    TempDir dir;
    TIniFile ini(dir.file("w.ini"));
    for (const auto& c : floats) {
        ASSERT_TRUE(ini.WriteFloat("F", "x", c.value));
        EXPECT_EQ(ini.ReadString("F", "x", ""), c.text);
        // Fifteen digits do not hold every double: 1/3 comes back about 3.3e-16 too small. The
        // comparison therefore uses a tolerance relative to the value instead of equality.
        EXPECT_NEAR(ini.ReadFloat("F", "x", 0.0), c.value, 1e-15 * std::abs(c.value));
    }
    ASSERT_TRUE(ini.WriteBool("B", "on", true));
    ASSERT_TRUE(ini.WriteBool("B", "off", false));
    ASSERT_TRUE(ini.WriteInteger("B", "n", -5));
    ASSERT_TRUE(ini.WriteString("B", "s", "  padded  "));
    EXPECT_EQ(ini.ReadString("B", "on", ""), "1");
    EXPECT_EQ(ini.ReadString("B", "off", ""), "0");
    // The writer does not preserve outer blanks, so a value that needs them cannot be stored as it
    // is.
    EXPECT_EQ(ini.ReadString("B", "s", ""), "padded");
}

TEST(IniFile, UpdateFileWritesUtf8WithoutMarkAndCrLf) {
    TempDir dir;
    TIniFile ini(dir.file("new.ini"));
    ASSERT_TRUE(ini.WriteString("Main", "Unit", "\u00B5s"));
    ASSERT_TRUE(ini.WriteInteger("Main", "A", 1));
    ASSERT_TRUE(ini.WriteString("System", "language", "de"));
    std::string reason;
    ASSERT_TRUE(ini.UpdateFile(&reason)) << reason;
    // Keys and sections appear in the order they were first written, with one blank line between
    // sections and none at the end. The micro sign U+00B5 takes the two bytes C2 B5.
    EXPECT_EQ(readFileBytes(dir.file("new.ini")),
              "[Main]\r\nUnit=\xC2\xB5s\r\nA=1\r\n\r\n[System]\r\nlanguage=de\r\n");
    EXPECT_EQ(permissions(dir.file("new.ini")), 0644u);
    // A single entry shows that saving left no temporary file beside the target.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"new.ini"});
}

TEST(IniFile, UpdateFileKeepsWhatItDidNotChange) {
    TempDir dir;
    const std::string path = dir.file("keep.ini");
    // The input has comments at the top and inside a section, a non-ASCII value, no blank line
    // before [Other], and a key with an empty value.
    writeFileBytes(
        path,
        "; written by hand\r\n\r\n[Main]\r\nOld=\xC2\xB5\r\n; the next one\r\nWidth=1\r\n[Other]\r\nq=\r\n");
    // 0640 differs from the 0644 given to new files, so a save that creates a replacement file
    // must carry the old mode over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        TIniFile ini(path);
        ASSERT_TRUE(ini.WriteInteger("Main", "Width", 2));
        ASSERT_TRUE(ini.UpdateFile());
    }
    const std::string bytes = readFileBytes(path);
    EXPECT_NE(bytes.find("; written by hand\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("; the next one\r\n"), std::string::npos);
    // Blank lines must not pile up when a section separator is added next to one already there.
    EXPECT_EQ(bytes.find("\r\n\r\n\r\n"), std::string::npos);
    EXPECT_EQ(permissions(path), 0640u);
    TIniFile again(path);
    EXPECT_EQ(again.ReadString("Main", "Old", ""), "\xC2\xB5");
    EXPECT_EQ(again.ReadInteger("Main", "Width", 0), 2);
    EXPECT_TRUE(again.ValueExists("Other", "q"));
    // A key that is present but empty gives the empty text; the default is for missing keys only.
    EXPECT_EQ(again.ReadString("Other", "q", "default"), "");
}

TEST(IniFile, RewritingARewrittenFileChangesNoByte) {
    // The expected bytes hold for the first and the second rewrite alike, so saving must settle at
    // once. In "junk\r\n; first\r\nA=1" the junk line is dropped, but a blank line remains above
    // the comment, which keeps it attached to A instead of becoming a comment on the whole file.
    // In the U+FEFF case the blank line keeps the key away from the start of the file, where its
    // first three bytes would be read as a UTF-8 mark.
    const struct {
        const char* name;
        std::string bytes;
        std::string rewritten;
        // The empty name stands for keys above the first header; nullptr means the case has no key
        // to look up.
        const char* section;  // where the key stands with the value 1, if anywhere
        const char* key = "A";
    } cases[] = {
        {"a file comment", "; top\r\n\r\nA=1\r\n[Main]\r\nB=2\r\n",
         "; top\r\n\r\nA=1\r\n\r\n[Main]\r\nB=2\r\n", ""},
        {"a comment on a first key below a blank line", "\r\n; first\r\nA=1\r\n[Main]\r\nB=2\r\n",
         "\r\n; first\r\nA=1\r\n\r\n[Main]\r\nB=2\r\n", ""},
        {"a comment on a first key below a line that is dropped", "junk\r\n; first\r\nA=1\r\n",
         "\r\n; first\r\nA=1\r\n", ""},
        {"a comment on a first section below a line that is dropped", "junk\r\n# main\r\n[Main]\r\nA=1\r\n",
         "\r\n# main\r\n[Main]\r\nA=1\r\n", "Main"},
        {"a lone carriage return", "junk]\r\n#first\rA=1\r\n", "\r\n#first\r\nA=1\r\n", ""},
        {"an empty header for the unnamed section", "[]\r\n[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\n", "Main"},
        {"a key name beginning with U+FEFF below a line that is dropped", "junk\r\n\xEF\xBB\xBFX=1\r\n",
         "\r\n\xEF\xBB\xBFX=1\r\n", "", "\xEF\xBB\xBFX"},
        {"a file comment over an empty unnamed section", "; top\r\n[]\r\n", "; top\r\n", nullptr},
        {"a comment on an empty unnamed section alone", "junk\r\n#c\r\n\r\n[]\r\n", "#c\r\n", nullptr},
        {"a comment on an empty unnamed section", "junk\r\n#c\r\n\r\n[]\r\n[Main]\r\nA=1\r\n",
         "#c\r\n\r\n[Main]\r\nA=1\r\n", "Main"},
        {"a comment on an empty unnamed section under a file comment", ";\n\n;\n[]", ";\r\n;\r\n", nullptr},
        {"a comment with a blank line inside on an empty unnamed section",
         "junk\r\n;a\r\n\r\n;b\r\n[ ]\r\n[Main]\r\nA=1\r\n", ";a\r\n;b\r\n\r\n[Main]\r\nA=1\r\n", "Main"},
        {"a comment on an empty unnamed section under a file comment, then a section",
         "; top\r\n\r\n# c\r\n[]\r\n[Main]\r\nA=1\r\n", "; top\r\n# c\r\n\r\n[Main]\r\nA=1\r\n", "Main"},
    };
    TempDir dir;
    const std::string path = dir.file("x.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path, c.bytes);
        // A new object is built each time, so the second pass reads what the first one saved and
        // no state is carried over in memory.
        for (int rewrite = 0; rewrite < 2; ++rewrite) {
            ASSERT_TRUE(TIniFile(path).UpdateFile());
            EXPECT_EQ(readFileBytes(path), c.rewritten) << "rewrite " << rewrite + 1;
        }
        // Stable bytes alone would not show that the key is still found under its section, so its
        // value is read back too.
        if (c.section) {
            EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, ""), "1");
        }
    }
}

TEST(IniFile, ReadsUtf8WithOrWithoutMarkAndUtf16LeWithMark) {
    const std::string utf8 =
        "[Consts]\r\nStrUnitOhm=\xCE\xA9\r\nClef=\xF0\x9D\x84\x9E\r\n[G\xC3\xA9n\xC3\xA9ral]\r\nK="
        "\xE2\x82\xAC 5\r\n";
    // The clef U+1D11E lies outside the 16-bit range, so UTF-16 needs a surrogate pair for it
    // while UTF-8 needs four bytes. A decoder that converts each 16-bit unit by itself fails on
    // it.
    const std::u16string utf16 =
        u"[Consts]\r\nStrUnitOhm=\u03A9\r\nClef=\U0001D11E\r\n[G\u00E9n\u00E9ral]\r\nK=\u20AC 5\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"UTF-8", utf8}, {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8}, {"UTF-16LE", utf16LeFileBytes(utf16)}};
    TempDir dir;
    for (const auto& f : files) {
        writeFileBytes(dir.file("e.ini"), f.bytes);
        TIniFile ini(dir.file("e.ini"));
        EXPECT_EQ(ini.ReadString("Consts", "StrUnitOhm", ""), "\xCE\xA9") << f.name;
        EXPECT_EQ(ini.ReadString("Consts", "Clef", ""), "\xF0\x9D\x84\x9E") << f.name;
        // The section name itself is non-ASCII, so names must be decoded like values for the
        // lookup to succeed.
        EXPECT_EQ(ini.ReadString("G\xC3\xA9n\xC3\xA9ral", "K", ""), "\xE2\x82\xAC 5") << f.name;
        EXPECT_EQ(ini.ReadSection("Consts"), (std::vector<std::string>{"StrUnitOhm", "Clef"})) << f.name;
    }
}

TEST(IniFile, SectionsListInFileOrderAndCanBeErased) {
    TempDir dir;
    const std::string path = dir.file("s.ini");
    writeFileBytes(path, "[S]\r\nb=1\r\nA=2\r\nc=3\r\n[T]\r\nx=1\r\n");
    TIniFile ini(path);
    // The order is that of the file, not alphabetical, and each key keeps its own case.
    EXPECT_EQ(ini.ReadSection("s"), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_TRUE(ini.ReadSection("none").empty());

    // Deletion ignores case like reading does: "a" removes A, and below "t" removes [T].
    ini.DeleteKey("S", "a");
    EXPECT_FALSE(ini.ValueExists("S", "A"));
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"b", "c"}));
    ini.EraseSection("t");
    EXPECT_FALSE(ini.SectionExists("T"));
    ASSERT_TRUE(ini.UpdateFile());

    // Reading the saved file again shows that the removals reached the disk and not just the
    // object.
    TIniFile again(path);
    EXPECT_EQ(again.ReadSection("S"), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(again.SectionExists("T"));
}

TEST(IniFile, TextOneLineCannotCarryIsRefused) {
    TempDir dir;
    TIniFile ini(dir.file("l.ini"));
    ASSERT_TRUE(ini.WriteString("Main", "Folder", "/data"));
    // A line break in a value would end its line early: "/x\nlanguage=xx" would come back as
    // Folder=/x plus a second key, language. The NUL case passes its length because the string
    // would otherwise stop at the NUL, and the literal is split before "Folder" because F would
    // extend the hex escape. A lone \xFC is no valid UTF-8.
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {{"Main", "Folder", "/x\nlanguage=xx"},
                 {"Main", "Folder", "a\rb"},
                 {"Main", "Fol\nder", "v"},
                 {"Ma\r\nin", "Folder", "v"},
                 {"Main", "Folder", std::string("a\0b", 3)},      // the file would end there
                 {"Main", "\xFF\xFE" "Folder", "v"},              // would read as a UTF-16 mark
                 {"Main", "Folder", "Windows-1252 \xFC"}};
    for (const auto& c : cases)
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << testing::PrintToString(c.value);
    // A refused write must leave both the old value and the list of keys as they were.
    EXPECT_EQ(ini.ReadString("Main", "Folder", ""), "/data");
    EXPECT_EQ(ini.ReadSection("Main"), std::vector<std::string>{"Folder"});
}

TEST(IniFile, FailedUpdateLeavesNothingHalfWritten) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Main", "A", "1"));

    // The folder is made after the object was built, so reading was fine and it is the save itself
    // that fails.
    fs::create_directory(path);  // the target has become a folder: the rename fails
    std::string reason;
    EXPECT_FALSE(ini.UpdateFile(&reason));
    // The caller gets the path in the reason, so the message can tell the user which file was not
    // saved.
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    EXPECT_TRUE(fs::is_directory(path));
    // The failed save must clean up its temporary file; only the folder itself may remain.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"settings.ini"});

    // Writing in memory works even when the parent folder is missing; the save fails and does not
    // create that folder.
    TIniFile elsewhere(dir.file("gone/settings.ini"));
    ASSERT_TRUE(elsewhere.WriteString("Main", "A", "1"));
    EXPECT_FALSE(elsewhere.UpdateFile(&reason));
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

TEST(IniFile, AFileThatCouldNotBeReadIsNeverOverwritten) {
    TempDir dir;
    // UTF-16 uses two bytes per unit, so one extra byte leaves half a unit at the end.
    const std::string odd = utf16LeFileBytes(u"[Main]\r\nA=1\r\n") + "x";  // cut-off UTF-16
    writeFileBytes(dir.file("broken.ini"), odd);
    fs::create_directory(dir.file("folder.ini"));

    for (const char* name : {"broken.ini", "folder.ini"}) {
        TIniFile ini(dir.file(name));
        EXPECT_EQ(ini.ReadString("Main", "A", "default"), "default") << name;
        // The object still accepts changes after a failed read, but it knows only those, so saving
        // them would wipe out the file's real content. UpdateFile must refuse.
        ASSERT_TRUE(ini.WriteString("Main", "B", "2"));
        std::string reason;
        EXPECT_FALSE(ini.UpdateFile(&reason)) << name;
        EXPECT_NE(reason.find("could not be read"), std::string::npos) << reason;
    }
    EXPECT_EQ(readFileBytes(dir.file("broken.ini")), odd);
    EXPECT_TRUE(fs::is_directory(dir.file("folder.ini")));
    // Just the two original entries are left, with no temporary file from either attempt.
    EXPECT_EQ(folderEntries(dir.path()).size(), 2u);
}

TEST(IniFile, AFileNotReadWholeIsNeverRewritten) {
    const std::string utf8 = "[Main]\r\nA=1\r\nB=2\r\n[Next]\r\nC=3\r\n";
    std::string utf16Be = "\xFE\xFF";
    // Built by hand with the high byte first: U+20AC becomes 20 AC, where little-endian order
    // would give AC 20.
    for (const char16_t unit : std::u16string_view(u"[Main]\r\nA=1\r\nB=\u20AC\r\n[Next]\r\nC=3\r\n")) {
        utf16Be += static_cast<char>(unit >> 8);
        utf16Be += static_cast<char>(unit & 0xFF);
    }
    const struct {
        const char* name;
        std::string bytes;
        // A UTF-8 mark settles the encoding, so an invalid byte after it means refusal instead of
        // a second attempt as Windows-1252. The cases with a NUL give their length explicitly, as
        // the string would otherwise end at it.
        bool reads;  // else refused, and the file is left byte for byte
    } cases[] = {
        {"a NUL byte", std::string("[Main]\r\nA=1\r\nB=\0x\r\n[Next]\r\nC=3\r\n", 32), false},
        {"UTF-16LE without a mark", utf16LeFileBytes(u"[Main]\r\nA=1\r\n").substr(2), false},
        {"UTF-16LE, unpaired surrogate", utf16LeFileBytes(u"[Main]\r\nA=\xD800x\r\n"), false},
        {"UTF-8 mark, then not UTF-8", "\xEF\xBB\xBF[Main]\r\nA=\xFC\r\n" + utf8, false},
        {"Windows-1252 with a NUL byte", std::string("[Main]\r\nA=\xFC\0\r\n", 14) + utf8, false},
        {"Windows-1252, a section header across lines", "[M\xFCn\r\n]\r\nA=1\r\n" + utf8, false},
        {"a section header across lines", utf8 + "[Exp1\r\n]\r\nType=1\r\n", false},
        {"UTF-16BE", utf16Be, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(dir.file("x.ini"), c.bytes);
        {
            // The block ends the object's life before the file is compared, so the bytes checked
            // below are the final ones.
            TIniFile ini(dir.file("x.ini"));
            ASSERT_TRUE(ini.WriteString("Options", "Language", "de"));
            std::string reason;
            EXPECT_EQ(ini.UpdateFile(&reason), c.reads) << reason;
        }
        if (!c.reads) {
            EXPECT_EQ(readFileBytes(dir.file("x.ini")), c.bytes);
            continue;
        }
        // The lines after the euro sign and the section after them must have survived, along with
        // the added key; this shows that the file was read to its end.
        const TIniFile back(dir.file("x.ini"));
        EXPECT_EQ(back.ReadString("Main", "A", ""), "1");
        EXPECT_EQ(back.ReadString("Main", "B", ""), "\xE2\x82\xAC");
        EXPECT_EQ(back.ReadString("Next", "C", ""), "3");
        EXPECT_EQ(back.ReadString("Options", "Language", ""), "de");
    }
}


// A settings file carried over from an older installation, in Windows-1252: every key and value
// read, and a rewrite gives the same lines in UTF-8. A NUL or a section header across lines is
// refused as in any other file (AFileNotReadWholeIsNeverRewritten).
TEST(IniFile, Windows1252IsReadAndRewrittenAsUtf8) {
    TempDir dir;
    const std::string path = dir.file("QMX7702.ini");
    // The bytes are not valid UTF-8 and have no mark, which makes this the Windows-1252 case. The
    // literal is split after \xB0 because the C of the unit would otherwise count as another hex
    // digit. The last key begins with FF FE in the middle of the file, where it is ordinary text
    // and no UTF-16 mark.
    writeFileBytes(path,
                   "[Options]\r\nLanguage=Deutsch\r\n\r\n[Nameplate]\r\nTemperatureUnit=\xB0"
                   "C\r\nManufacturer=M\xE4rz & S\xF6hne\r\nPrice=\x80 5\r\n \xFF\xFEKey=1\r\n");
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("Options", "Language", ""), "Deutsch");
        EXPECT_EQ(ini.ReadString("Nameplate", "TemperatureUnit", ""), "\xC2\xB0" "C");
        EXPECT_EQ(ini.ReadString("Nameplate", "Manufacturer", ""), "M\xC3\xA4rz & S\xC3\xB6hne");
        // Byte 80 is the euro sign in Windows-1252, U+20AC, whereas Latin-1 has a control
        // character there. The value tells the two apart.
        EXPECT_EQ(ini.ReadString("Nameplate", "Price", ""), "\xE2\x82\xAC 5");
        // FF and FE become U+00FF and U+00FE, each two bytes long in UTF-8, and the blank before
        // the key is dropped.
        EXPECT_EQ(ini.ReadInteger("Nameplate", "\xC3\xBF\xC3\xBEKey", 0), 1);
        std::string reason;
        ASSERT_TRUE(ini.UpdateFile(&reason)) << reason;
    }
    EXPECT_EQ(readFileBytes(path),
              "[Options]\r\nLanguage=Deutsch\r\n\r\n[Nameplate]\r\nTemperatureUnit=\xC2\xB0"
              "C\r\nManufacturer=M\xC3\xA4rz & S\xC3\xB6hne\r\nPrice=\xE2\x82\xAC 5\r\n\xC3\xBF\xC3\xBEKey=1\r\n");
}
