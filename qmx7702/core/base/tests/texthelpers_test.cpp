/*
 * Checks small text functions for trimming, padding, paths, captions, lists and CSV, mostly at
 * their edges: empty input, missing parts and characters of several bytes.
 */
#include "core/base/texthelpers.h"

#include <gtest/gtest.h>

TEST(TextHelpers, TrimAndBlank) {
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(Trim("Ω"), "Ω");
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_FALSE(IsBlank(" x "));
}

TEST(TextHelpers, PadRightCountsCharacters) {
    // Ω has two bytes but counts as one character, so two blanks are added. Longer texts are not
    // cut.
    EXPECT_EQ(PadRight("Ω", 3), "Ω  ");
    EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
    EXPECT_EQ(PadRight("", 2), "  ");
}

TEST(TextHelpers, SwapTexts) {
    std::string a = "a", b = "b";
    SwapTexts(a, b);
    EXPECT_EQ(a + b, "ba");
}

// Only the last dot of the file name starts the extension; dots in folder names do not count.
TEST(TextHelpers, BaseNameLeavesOutFolderAndExtension) {
    EXPECT_EQ(ExtractBaseName("/data/KYRO/T1 HV-LV.qvm"), "T1 HV-LV");
    EXPECT_EQ(ExtractBaseName("/data/a.b/file.name.qvm"), "file.name");
    EXPECT_EQ(ExtractBaseName("/data/a.b/file"), "file");
}

TEST(TextHelpers, FolderEndsWithASlashOrIsEmpty) {
    EXPECT_EQ(ExtractFolder("/data/KYRO/T1 HV-LV.qvm"), "/data/KYRO/");
    EXPECT_EQ(ExtractFolder("/file.bmp"), "/");
    EXPECT_EQ(ExtractFolder("file.bmp"), "");
}

// The index starts at 0. One outside the parts, including a negative one, gives the whole caption
// back.
TEST(TextHelpers, CaptionItems) {
    const std::string caption = "Pause¤Continue";
    EXPECT_EQ(SelectCaptionItem(caption, 0, "¤"), "Pause");
    EXPECT_EQ(SelectCaptionItem(caption, 1, "¤"), "Continue");
    EXPECT_EQ(SelectCaptionItem(caption, 2, "¤"), caption);  // not that many parts
    EXPECT_EQ(SelectCaptionItem(caption, -1, "¤"), caption);
    EXPECT_EQ(SelectCaptionItem("Start", 0, "¤"), "Start");
    EXPECT_EQ(SelectCaptionItem("Start", 1, "¤"), "Start");
}

// An empty text gives no items, whereas an empty item between two bars is kept. Joining puts line
// feeds only between lines.
TEST(TextHelpers, BarListsAndLines) {
    EXPECT_TRUE(SplitBarList("").empty());
    EXPECT_EQ(SplitBarList("a"), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitBarList("a|b||c"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(JoinLines({}), "");
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb");
}

// A comma, quote or line feed causes quoting, and inner quotes are doubled; a semicolon does not.
TEST(TextHelpers, CsvQuote) {
    const struct {
        const char* field;
        const char* expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"semi;colon", "semi;colon"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line 1\nline 2", "\"line 1\nline 2\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvQuote(c.field), c.expected) << c.field;
}
