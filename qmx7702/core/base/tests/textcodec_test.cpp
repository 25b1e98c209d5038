/*
 * Checks the conversions between UTF-8, Windows-1252 and UTF-16, including what malformed input
 * turns into, along with counting and validating.
 */
#include "core/base/textcodec.h"

#include <gtest/gtest.h>

// Includes the five bytes to which Windows-1252 assigns no character.
TEST(TextCodec, EveryWindows1252ByteSurvivesTheRoundTrip) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(TextCodec, Windows1252MapsTheHighRangeAndMarksTheRest) {
    EXPECT_EQ(Windows1252ToUtf8("\x80\xFC\xB0"), "€ü°");
    // The literal is split because a hex escape takes in every hex digit that follows, here the C.
    EXPECT_EQ(Utf8ToWindows1252("€ü°C"),
              "\x80\xFC\xB0"
              "C");
    EXPECT_EQ(Utf8ToWindows1252("Ω日"), "??");
    EXPECT_EQ(Utf8ToWindows1252("a\xFF"
                                "b"),
              "a?b");  // a byte that is not UTF-8
}

TEST(TextCodec, Utf16CarriesSurrogatePairs) {
    // U+1D11E less 0x10000 is 0xD11E; its upper ten bits give 0xD834 and its lower ten 0xDD1E.
    EXPECT_EQ(Utf8ToUtf16("A€𝄞"), (std::u16string{0x41, 0x20AC, 0xD834, 0xDD1E}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0x41, 0x20AC, 0xD834, 0xDD1E}), "A€𝄞");
}

TEST(TextCodec, MalformedInputBecomesTheReplacementCharacter) {
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\uFFFDx");  // unpaired high surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                      // cut short
    // Each offending byte gets its own replacement character.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong "/"
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
}

TEST(TextCodec, CountsCodePoints) {
    // The text below takes 1 + 2 + 4 bytes but counts as 3.
    EXPECT_EQ(CodePointCount(""), 0u);
    EXPECT_EQ(CodePointCount("aΩ𝄞"), 3u);
}

TEST(TextCodec, ValidityOfUtf8AndUtf16) {
    // The last entry is the replacement character itself, which is valid input.
    for (const std::string valid : {"", "plain", "\xC3\xB6\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xEF\xBF\xBD"})
        EXPECT_TRUE(IsValidUtf8(valid)) << testing::PrintToString(valid);
    // The fifth entry would encode U+110000, just above the Unicode limit.
    for (const std::string invalid : {"\xFF\xFE", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(IsValidUtf8(invalid)) << testing::PrintToString(invalid);
    EXPECT_TRUE(IsValidUtf16(u"a\U0001D11Eb"));
    EXPECT_FALSE(IsValidUtf16(std::u16string(1, char16_t{0xD800})));
    EXPECT_FALSE(IsValidUtf16(std::u16string(1, char16_t{0xDC00}) + u"a"));
}
