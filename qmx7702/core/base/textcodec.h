#pragma once
// Text in the core is UTF-8. Binary files carry Windows-1252 ("ANSI") or UTF-16LE ("wide")
// lines so that they read the same on installations on Windows; these convert between them.
#include <cstddef>
#include <string>
#include <string_view>

// A character that Windows-1252 cannot represent, or a malformed UTF-8 byte, becomes "?".
std::string Utf8ToWindows1252(std::string_view text);
std::string Windows1252ToUtf8(std::string_view bytes);

// Malformed UTF-8 and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view units);

std::size_t CodePointCount(std::string_view text);

// Whether the text is well-formed: no malformed UTF-8 sequence, no unpaired surrogate.
bool IsValidUtf8(std::string_view text);
bool IsValidUtf16(std::u16string_view units);
