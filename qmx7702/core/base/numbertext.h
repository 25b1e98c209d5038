#pragma once
// Numbers as the user reads and types them, with the decimal separator of the settings.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/formatsettings.h"

// General number format with precision significant digits (clamped to 2..18): the shortest
// form, trailing zeros dropped, exponent form only when the number needs more digits before
// the separator than the precision allows or is below 0.0001 (2000000 -> "2000000",
// 1.5e-10 -> "1.5E-10"). NaN and infinities give "NAN", "INF" and "-INF".
std::string FormatNumber(double value, int precision = 15, const TFormatSettings& settings = FormatSettings);

// Reads a whole text as a number: blanks around it, an optional sign, digits with at most one
// decimal separator and an optional exponent ("E" or "e", optional sign, digits). False for
// anything else, or a number beyond the range of a double.
bool ParseNumber(std::string_view text, double& value, const TFormatSettings& settings = FormatSettings);

// The settings with the decimal separator of the language shown (DisplayNumbers), and a number
// in them: for what people read, never for files.
TFormatSettings ShownNumberSettings();
std::string FormatShownNumber(double value, int precision = 15);

// A whole text in the neutral form files and command lines use ("." as decimal point, no
// blanks): an optional sign and the number. Nothing for anything else or a number out of range.
template <typename T>
std::optional<T> ParseWholeNumber(std::string_view text) {
    // from_chars takes a leading minus but not a plus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+'))
            return std::nullopt;
    }
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}
