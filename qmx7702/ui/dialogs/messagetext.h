#pragma once
// Named messages and captions carry printf-style placeholders ("%s", "%d").
#include <string>

// The text with its first placeholder replaced by the value.
inline std::string FillPlaceholder(std::string text, const std::string& placeholder, const std::string& value) {
    if (const std::size_t at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}
