/*
 * Checks the conversion between numbers and text in both directions. The decimal separator comes
 * from settings passed to the call or, without them, from the current process settings, which a
 * scoped object replaces for a test.
 */
#include "core/base/numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "core/tests/support/scoped_format_settings.h"

// Precision counts significant digits. The exponent form appears when the rounded number has more
// digits before the separator than that, or when it is below 0.0001. 999999.7 at 6 digits rounds
// to 1000000, which has 7, so it becomes 1E6.
TEST(NumberText, GeneralFormatPicksTheShortestForm) {
    const struct {
        double value;
        int precision;
        const char* expected;
    } cases[] = {
        {2000000, 15, "2000000"},
        {1.5e-10, 15, "1.5E-10"},
        {2000000, 6, "2E6"},  // more digits before the separator than the precision
        {1e20, 15, "1E20"},
        {0.0001, 15, "0.0001"},
        {0.00001, 15, "1E-5"},
        {-1234.5, 15, "-1234.5"},
        {1.0 / 3, 15, "0.333333333333333"},
        {2.0 / 3, 6, "0.666667"},
        {123456.7, 6, "123457"},
        {999999.7, 6, "1E6"},
        {0.1 + 0.2, 15, "0.3"},
        {1234, 0, "1.2E3"},                 // precision clamped to 2
        {0.1, 40, "0.100000000000000006"},  // clamped to 18
        {0, 15, "0"},
        {NAN, 15, "NAN"},
        {INFINITY, 15, "INF"},
        {-INFINITY, 15, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.precision), c.expected) << c.value;
}

TEST(NumberText, FormatUsesTheDecimalSeparatorOfTheSettings) {
    const TFormatSettings comma = commaSettings();
    EXPECT_EQ(FormatNumber(1.5, 15, comma), "1,5");
    EXPECT_EQ(FormatNumber(1.5e-10, 15, comma), "1,5E-10");
    EXPECT_EQ(FormatNumber(0.25, 15, comma), "0,25");
    // Replaces the process settings until the end of the test, for the call without a settings
    // argument.
    ScopedFormatSettings scoped(comma);
    EXPECT_EQ(FormatNumber(-0.5), "-0,5");
}

// "Whole" means that the entire text must be a number; fractions are fine and so are blanks around
// it.
TEST(NumberText, ParseAcceptsWholeNumbersOnly) {
    const struct {
        const char* text;
        double expected;
    } good[] = {{"1.5", 1.5}, {" 2 ", 2},      {"-3e2", -300}, {"+.5", 0.5},
                {"5.", 5},    {"1E-3", 0.001}, {"007", 7}};
    for (const auto& c : good) {
        double value = 0;
        EXPECT_TRUE(ParseNumber(c.text, value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    for (const char* bad :
         {"", " ", "abc", "1.5.2", "1,5", "e5", "1e", "1 5", "1e400", ".", "-", "NAN", "0x10"}) {
        // A start value that no text yields shows that a failed parse leaves the target untouched,
        // also for 1e400, which is too large for a double.
        double value = 42;
        EXPECT_FALSE(ParseNumber(bad, value)) << bad;
        EXPECT_EQ(value, 42) << bad;
    }
}

TEST(NumberText, ParseReadsTheDecimalSeparatorOfTheSettings) {
    const TFormatSettings comma = commaSettings();
    const struct {
        const char* text;
        double expected;
    } good[] = {{"1,5", 1.5}, {"-1,5E-3", -0.0015}, {"+,25", 0.25}, {"7,", 7}, {"2e+2", 200}};
    for (const auto& c : good) {
        double value = 0;
        EXPECT_TRUE(ParseNumber(c.text, value, comma)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // The comma replaces the point and is not an addition to it, so "1.5" fails here.
    for (const char* bad : {"1.5", "+-1", "1,5e", ",", "1,5,"}) {
        double value = 42;
        EXPECT_FALSE(ParseNumber(bad, value, comma)) << bad;
    }
}

// A view has no terminating zero, so parsing must stop at its end. The second view is "12"
// although 345 follows, and the last one fails although the missing exponent digit comes next in
// the buffer.
TEST(NumberText, ParseReadsOnlyTheTextItIsGiven) {
    const std::string_view line = "2.5e3,12345";
    double value = 0;
    EXPECT_TRUE(ParseNumber(line.substr(0, 5), value));
    EXPECT_EQ(value, 2500);
    EXPECT_TRUE(ParseNumber(line.substr(6, 2), value));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(ParseNumber(line.substr(0, 4), value));  // "2.5e"
}
