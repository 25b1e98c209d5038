/*
 * Turns doubles into text and back with the decimal separator of the settings passed in, not that
 * of the process locale. Formatting takes rounded digits and an exponent from snprintf and places
 * the separator itself. Parsing checks the shape of the whole text first and only then lets
 * from_chars compute the value.
 */
#include "core/base/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Cuts the leading digits off text and returns them as a view into the same characters, empty when
// there are none.
std::string_view takeDigits(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && isDigit(text[count]))
        ++count;
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

}  // namespace

std::string FormatNumber(double value, int precision, const TFormatSettings& settings) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";
    precision = std::clamp(precision, 2, 18);

    // "d.ddde±x": the significant digits, correctly rounded, and the decimal exponent.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    const std::string_view scientific(buffer);
    const std::size_t e = scientific.find('e');
    std::string digits(1, scientific[0]);
    if (e > 2)
        digits += scientific.substr(2, e - 2);
    // Rounding comes before the exponent is read, so a carry is included: 9.996 at precision 3
    // gives 1.00e+01, thus the digit "1" and exponent 1, shown as "10".
    const int exponent = std::atoi(buffer + e + 1);
    // The first digit is not zero, because a zero value has returned above, so at least one digit
    // remains.
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string text = value < 0 ? "-" : "";
    const int integerDigits = exponent + 1;
    if (integerDigits > precision || exponent < -4) {
        text += digits[0];
        if (digits.size() > 1)
            text += settings.DecimalSeparator + digits.substr(1);
        text += "E" + std::to_string(exponent);
    } else if (integerDigits <= 0) {
        // 0.00012 has exponent -4 and integerDigits -3, so three zeros go between the separator
        // and "12".
        text += "0" + settings.DecimalSeparator + std::string(static_cast<std::size_t>(-integerDigits), '0') +
                digits;
    } else {
        const auto whole = static_cast<std::size_t>(integerDigits);
        if (digits.size() <= whole) {
            text += digits + std::string(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole) + settings.DecimalSeparator + digits.substr(whole);
        }
    }
    return text;
}

TFormatSettings ShownNumberSettings() {
    TFormatSettings settings = FormatSettings;
    settings.DecimalSeparator = DisplayNumbers.DecimalSeparator;
    return settings;
}

std::string FormatShownNumber(double value, int precision) {
    return FormatNumber(value, precision, ShownNumberSettings());
}

bool ParseNumber(std::string_view text, double& value, const TFormatSettings& settings) {
    std::string_view rest(text);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);

    // from_chars reads a minus but not a plus: the number it reads starts after a plus.
    std::string_view number = rest;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        if (rest.front() == '+')
            number.remove_prefix(1);
        // A second sign stays in rest, so "+-5" finds no digits and is refused below.
        rest.remove_prefix(1);
    }
    const std::string_view integer = takeDigits(rest);
    std::string_view fraction;
    const std::string& separator = settings.DecimalSeparator;
    const bool hasSeparator = !separator.empty() && rest.starts_with(separator);
    if (hasSeparator) {
        rest.remove_prefix(separator.size());
        fraction = takeDigits(rest);
    }
    // One side may be empty: with a point as separator, ".5" and "5." pass but "." does not.
    if (integer.empty() && fraction.empty())
        return false;
    const std::string_view exponent = rest;
    if (!rest.empty() && (rest.front() == 'E' || rest.front() == 'e')) {
        rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
            rest.remove_prefix(1);
        if (takeDigits(rest).empty())
            return false;
    }
    if (!rest.empty())
        return false;

    // Another decimal separator is rebuilt as the point from_chars reads.
    std::string neutral;
    std::string_view readable = number;
    if (hasSeparator && separator != ".") {
        // Copies from the optional minus through the last integer digit; with a comma as
        // separator, "-1,5e3" becomes "-1.5e3".
        neutral.assign(number.data(), integer.data() + integer.size());
        neutral += '.';
        neutral += fraction;
        neutral += exponent;
        readable = neutral;
    }
    double parsed = 0;
    const char* end = readable.data() + readable.size();
    const auto [stop, error] = std::from_chars(readable.data(), end, parsed);
    if (error != std::errc() || stop != end)
        return false;
    // Reached only on success, so a refused text leaves the caller's value untouched.
    value = parsed;
    return true;
}
