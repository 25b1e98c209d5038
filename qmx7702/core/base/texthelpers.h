#pragma once
// Small text helpers. Texts are UTF-8; character counts are code points.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Removes blanks and control characters (everything up to U+0020) at both ends.
std::string Trim(const std::string& text);
std::string_view TrimView(std::string_view text);
// True when nothing but blanks and control characters is left after trimming.
bool IsBlank(std::string_view text);
// Appends blanks until the text has n characters.
std::string PadRight(const std::string& text, std::size_t n);
inline void SwapTexts(std::string& a, std::string& b) {
    a.swap(b);
}
// The file name without folder and extension.
std::string ExtractBaseName(const std::string& path);
// The folder of a path, ending with "/"; empty for a bare file name.
std::string ExtractFolder(const std::string& path);

// What divides the parts of a caption with several (a button's two states, a window's two titles).
inline const std::string kCaptionSeparator = "\u00A4";
// Part n (from 0) of a caption whose parts are divided by separator (callers pass
// kCaptionSeparator); the whole text when there are not that many parts.
std::string SelectCaptionItem(const std::string& text, std::int32_t n, const std::string& separator);
// The parts of a text divided by "|"; an empty text gives an empty list.
std::vector<std::string> SplitBarList(const std::string& text);
// The lines joined with LF.
std::string JoinLines(const std::vector<std::string>& lines);
// A CSV field: unchanged unless it holds LF, a double quote or a comma; then quoted, with every
// double quote inside doubled.
std::string CsvQuote(const std::string& field);
