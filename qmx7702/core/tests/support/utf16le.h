#pragma once
#include <string>
#include <string_view>

// The bytes of a UTF-16LE text file with its byte-order mark, as Windows programs write them.
inline std::string utf16LeFileBytes(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
