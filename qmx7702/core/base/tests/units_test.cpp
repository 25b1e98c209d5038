/*
 * Checks how values with units become text and are read back. Formatting scales a value with an SI
 * prefix, and parsing splits off the number and undoes the prefix. Two process-wide settings
 * matter: the program's own decimal separator and the style of numbers shown to people. Prefix
 * texts are replaceable messages as well, so tests set all of these through scoped objects that
 * restore them at the end.
 */
#include "core/base/units.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/messages.h"
#include "core/tests/support/scoped_format_settings.h"

namespace {

// Replaces a named message for one test, as a language file would.
class ScopedMessage {
  public:
    // Holds the message by reference and saves a copy before overwriting it, so the message must
    // outlive this object.
    ScopedMessage(std::string& message, const std::string& text) : message_(message), saved_(message) {
        message_ = text;
    }
    ~ScopedMessage() { message_ = saved_; }

  private:
    std::string& message_;
    std::string saved_;
};

void expectValue(const TDoubleUnit& actual, double value, const std::string& unit, const std::string& what) {
    // NaN is not equal even to itself, so an expected NaN needs its own check.
    if (std::isnan(value))
        EXPECT_TRUE(std::isnan(actual.Value)) << what << " gave " << actual.Value;
    else
        EXPECT_DOUBLE_EQ(actual.Value, value) << what;
    EXPECT_EQ(actual.UnitText, unit) << what;
}

}  // namespace

// Scaling comes before rounding: 1234567 becomes 1.234567 and, at 6 digits, 1.23457 MHz. Without a
// prefix, 2000000 has 7 digits and turns into 2E6. Values that are not finite give an empty text,
// and nano is the smallest prefix, hence 0.15 nHz.
TEST(Units, FormatWithAutomaticPrefix) {
    ScopedFormatSettings regional(TFormatSettings{});
    const struct {
        const char* unit;
        bool autoPrefix;
        int precision;
        double value;
        const char* expected;
    } cases[] = {
        {"Hz", true, 6, 2000000, "2 MHz"},
        {"Hz", true, 6, 0, "0 Hz"},
        {"Hz", true, 6, NAN, ""},
        {"Hz", true, 6, INFINITY, ""},
        {"Hz", true, 6, 1234567, "1.23457 MHz"},
        {"Hz", true, 6, 2.5e-6, "2.5 µHz"},
        {"Hz", true, 6, 1.5e-10, "0.15 nHz"},
        {"V", true, 6, -0.005, "-5 mV"},
        {"V", true, 6, 3e9, "3 GV"},
        {"Hz", false, 6, 2000000, "2E6 Hz"},
        {"", true, 6, 1500, "1.5 k"},
        {"", false, 6, 1500, "1500"},  // no trailing blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValueWithUnit(c.unit, c.autoPrefix, c.precision, c.value), c.expected) << c.value;
}

TEST(Units, FormatWithTheDecimalComma) {
    ScopedFormatSettings regional(commaSettings());
    EXPECT_EQ(FormatValueWithUnit("Hz", true, 6, 1500), "1,5 kHz");
}

// The program's own separator stays in files; what people read and type follows the language.
TEST(Units, ShownNumbersFollowTheLanguageAndFilesDoNot) {
    ScopedFormatSettings regional(TFormatSettings{});
    // Changes only the shown style; the settings above keep the point, which FormatValueWithUnit
    // still uses below.
    ScopedDisplayNumbers shown(germanNumbers());
    EXPECT_EQ(ShownValueWithUnit("V", true, 6, 0.5), "500 mV");
    EXPECT_EQ(ShownValueWithUnit("Hz", true, 6, 1234567), "1,23457 MHz");
    EXPECT_EQ(ShownValueWithUnit("°C", false, 4, 23.5), "23,5 °C");
    EXPECT_EQ(ShownValueWithUnit("Hz", true, 6, NAN), "");
    EXPECT_EQ(FormatValueWithUnit("Hz", true, 6, 1234567), "1.23457 MHz");
    const struct {
        const char* text;
        double value;
        const char* unit;
    } typed[] = {
        {"1,23457 MHz", 1234570, "Hz"}, {"0,5 V", 0.5, "V"}, {"23,5", 23.5, ""},
        {"1.5 kHz", 1500, "Hz"},  // the program's own separator reads too
        {"1,5,5 Hz", NAN, ""},
    };
    // Reading a shown text back gives the rounded value, 1234570 and not 1234567.
    for (const auto& c : typed)
        expectValue(ParseValueWithUnit(c.text), c.value, c.unit, c.text);
}

TEST(Units, InputImpedanceTexts) {
    EXPECT_EQ(InputImpedanceText(true), "50 Ω");
    EXPECT_EQ(InputImpedanceText(false), "1 MΩ");
    // Compared with the messages and not with fixed words, since a language may replace them.
    EXPECT_EQ(YesNoText(true), StrYes);
    EXPECT_EQ(YesNoText(false), StrNo);
}

// The unit is what follows the number, and a prefix counts only at its start: "1,5 kHz" yields 1
// and the unit ",5 kHz", with the k left alone. Text without a readable number gives NaN and an
// empty unit.
TEST(Units, ParseWithTheDecimalPoint) {
    ScopedFormatSettings regional(TFormatSettings{});
    const struct {
        const char* text;
        double value;
        const char* unit;
    } cases[] = {
        {"1.5 kHz", 1500, "Hz"},  {"12", 12, ""},        {" 5 mV ", 0.005, "V"},   {"10Hz", 10, "Hz"},
        {"2 MΩ", 2e6, "Ω"},       {"3 m", 0.003, ""},  // metres read as milli
        {"-2.5e3 V", -2500, "V"}, {"1 GHz", 1e9, "Hz"},  {"kHz", NAN, ""},         {"", NAN, ""},
        {"   ", NAN, ""},         {"1.5.5 Hz", NAN, ""}, {"1,5 kHz", 1, ",5 kHz"},  // a comma is no separator
                                                                                    // here
    };
    for (const auto& c : cases)
        expectValue(ParseValueWithUnit(c.text), c.value, c.unit, c.text);
}

TEST(Units, ParseWithTheDecimalComma) {
    ScopedFormatSettings regional(commaSettings());
    ScopedDisplayNumbers shown(germanNumbers());
    expectValue(ParseValueWithUnit("1,5 kHz"), 1500, "Hz", "1,5 kHz");
    expectValue(ParseValueWithUnit("1,5"), 1.5, "", "1,5");
    expectValue(ParseValueWithUnit("0,25mV"), 0.00025, "V", "0,25mV");
    // Both the program's separator and the shown one are commas here, so the point is not accepted
    // as it was with the point settings.
    expectValue(ParseValueWithUnit("1.5 kHz"), NAN, "", "1.5 kHz");
}

// A prefix applies from exactly its own size: 1e3 is 1 kV, but 999 stays in V. Beyond the ends the
// outermost prefix stays, so 1e12 is 1000 GV and 1e-12 is 0.001 nV.
TEST(Units, PrefixBoundaries) {
    const struct {
        double value;
        double scaled;
        const char* unit;
    } cases[] = {
        {1e-17, 1e-17, "V"},  // zero within tolerance keeps the plain unit
        {1e3, 1, "kV"},      {999, 999, "V"},     {1, 1, "V"},          {1e-3, 1, "mV"},
        {1e-6, 1, "µV"},     {9.9e-7, 990, "nV"}, {1e-12, 0.001, "nV"}, {1e12, 1000, "GV"},
    };
    for (const auto& c : cases)
        expectValue(ApplySiPrefix("V", c.value), c.scaled, c.unit, std::to_string(c.value));
    expectValue(ApplySiPrefix("V", NAN), NAN, "", "NaN");
}

TEST(Units, RemovePrefix) {
    expectValue(RemoveSiPrefix("GHz", 2), 2e9, "Hz", "GHz");
    // The blank between prefix and unit is dropped.
    expectValue(RemoveSiPrefix("µ A", 2), 2e-6, "A", "µ A");
    expectValue(RemoveSiPrefix("Hz", 2), 2, "Hz", "Hz");
    expectValue(RemoveSiPrefix("", 2), 2, "", "empty");
    // An infinite value turns into NaN and loses its unit.
    expectValue(RemoveSiPrefix("kHz", INFINITY), NAN, "", "infinite");
}

// Formatting and parsing both use the current prefix texts, so replacing one changes both
// directions.
TEST(Units, PrefixesFollowTheLanguage) {
    ScopedMessage kilo(StrSiKilo, "K");
    ScopedMessage nano(StrSiNano, "");  // an empty prefix must not match every unit
    EXPECT_EQ(FormatValueWithUnit("Hz", true, 6, 1500), "1.5 KHz");
    expectValue(RemoveSiPrefix("KHz", 1.5), 1500, "Hz", "KHz");
    // Every text starts with the empty text, so matching the empty nano prefix would turn 5 V into
    // 5e-9.
    expectValue(RemoveSiPrefix("V", 5), 5, "V", "V");
}
