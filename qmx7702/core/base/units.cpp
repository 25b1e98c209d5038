/*
 * Turns a number and its unit into text and back, with SI prefixes chosen or resolved on the way.
 * Formatting scales the value through ApplySiPrefix and can use either the program's number
 * settings or those for display. Parsing first changes the display separator to the program's,
 * then splits the number from the rest and lets RemoveSiPrefix scale it back. The prefix texts are
 * variables, so what is written and recognized follows their current content.
 */
#include "core/base/units.h"

#include <array>
#include <cmath>
#include <utility>

#include "core/base/messages.h"
#include "core/base/numbertext.h"
#include "core/base/texthelpers.h"

namespace {

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// The prefixes in the order RemoveSiPrefix tries them.
std::array<std::pair<const std::string*, double>, 6> siPrefixes() {
    return {{{&StrSiNano, 1e-9},
             {&StrSiMikro, 1e-6},
             {&StrSiMilli, 1e-3},
             {&StrSiKilo, 1e3},
             {&StrSiMega, 1e6},
             {&StrSiGiga, 1e9}}};
}

std::string valueWithUnit(const std::string& unit, bool autoPrefix, int precision, double value,
                          const TFormatSettings& settings) {
    // NaN and infinity are shown as an empty text.
    if (!std::isfinite(value))
        return "";
    const TDoubleUnit shown = autoPrefix ? ApplySiPrefix(unit, value) : TDoubleUnit{value, unit};
    // Trim removes the blank left at the end when there is no unit.
    return Trim(FormatNumber(shown.Value, precision, settings) + " " + shown.UnitText);
}

// The text with the shown decimal separator turned into the program's.
std::string withProgramSeparator(std::string text) {
    const std::string& shown = DisplayNumbers.DecimalSeparator;
    const std::string& program = FormatSettings.DecimalSeparator;
    // An empty separator would be found at every position, so it must not reach the loop, which
    // continues behind each replacement and never looks at inserted text again.
    if (shown.empty() || shown == program)
        return text;
    for (std::size_t at = text.find(shown); at != std::string::npos;
         at = text.find(shown, at + program.size()))
        text.replace(at, shown.size(), program);
    return text;
}

}  // namespace

std::string FormatValueWithUnit(const std::string& unit, bool autoPrefix, int precision, double value) {
    return valueWithUnit(unit, autoPrefix, precision, value, FormatSettings);
}

// Differs from FormatValueWithUnit only in the number settings; ParseValueWithUnit accepts both
// decimal separators.
std::string ShownValueWithUnit(const std::string& unit, bool autoPrefix, int precision, double value) {
    return valueWithUnit(unit, autoPrefix, precision, value, ShownNumberSettings());
}

TDoubleUnit ParseValueWithUnit(const std::string& text) {
    const std::string trimmed = withProgramSeparator(Trim(text));
    if (trimmed.empty())
        return {};
    double number = 0;
    // A text that is a number as a whole has no unit, so no prefix is looked for.
    if (ParseNumber(trimmed, number))
        return {number, ""};

    // The program's decimal separator belongs to the number, so "1,5 kHz" reads with a comma.
    const std::string& separator = FormatSettings.DecimalSeparator;
    std::size_t end = 0;
    // Finds where the number ends: "1.5 kHz" stops at the blank, leaving "1.5" and "kHz". With "k"
    // as the kilo prefix the result is 1500 and "Hz".
    while (end < trimmed.size()) {
        if (isNumberCharacter(trimmed[end]))
            ++end;
        else if (!separator.empty() && trimmed.compare(end, separator.size(), separator) == 0)
            end += separator.size();
        else
            break;
    }
    if (!ParseNumber(Trim(trimmed.substr(0, end)), number))
        return {};
    return RemoveSiPrefix(Trim(trimmed.substr(end)), number);
}

TDoubleUnit ApplySiPrefix(const std::string& unit, double value) {
    if (!std::isfinite(value))
        return {};
    const double a = std::fabs(value);
    // Zero and rounding residue keep the plain unit instead of becoming tiny nano values.
    if (a <= 1e-16)
        return {value, unit};
    const auto scaled = [&](double factor, const std::string& prefix) {
        // The size is chosen from the absolute value and the sign put back afterwards: -2500
        // becomes -2.5 with the kilo prefix.
        return TDoubleUnit{std::copysign(a / factor, value), prefix + unit};
    };
    // Tested from the largest down, each limit belonging to the larger prefix, so 1000 becomes 1
    // kilo. Above giga the number simply grows: 1e12 is 1000 giga.
    if (a >= 1e9)
        return scaled(1e9, StrSiGiga);
    if (a >= 1e6)
        return scaled(1e6, StrSiMega);
    if (a >= 1e3)
        return scaled(1e3, StrSiKilo);
    if (a >= 1)
        return {value, unit};
    if (a >= 1e-3)
        return scaled(1e-3, StrSiMilli);
    // Nano takes all that is smaller still; what remains, from 1e-6 to below 1e-3, is micro.
    if (a < 1e-6)
        return scaled(1e-9, StrSiNano);
    return scaled(1e-6, StrSiMikro);
}

TDoubleUnit RemoveSiPrefix(const std::string& text, double value) {
    if (!std::isfinite(value))
        return {};
    if (text.empty())
        return {value, ""};
    // The first matching prefix wins, and upper and lower case differ.
    for (const auto& [prefix, factor] : siPrefixes()) {
        // An empty prefix from a language file would match every unit.
        if (!prefix->empty() && text.starts_with(*prefix))
            return {value * factor, Trim(text.substr(prefix->size()))};
    }
    return {value, Trim(text)};
}

std::string InputImpedanceText(bool fiftyOhm) {
    // 50 lies below the kilo limit and stays plain, while 1000000 becomes 1 with the mega prefix.
    return FormatValueWithUnit(StrUnitOhm, true, 0, fiftyOhm ? 50 : 1000000);
}

std::string YesNoText(bool flag) {
    return flag ? StrYes : StrNo;
}
