/*
 * Trims, pads, splits, joins and quotes UTF-8 texts and takes file paths apart. Trim and IsBlank
 * rest on TrimView, while the caption and bar lists share one split function. The functions keep
 * no state and leave their arguments unchanged.
 */
#include "core/base/texthelpers.h"

#include <filesystem>

#include "core/base/textcodec.h"

namespace {

// The cast matters: where char is signed, bytes of non-ASCII letters are negative and would be
// trimmed as blanks.
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The separator must not be empty, or the search would never move on. There is always at least one
// part, and empty parts are kept: "a||" split at "|" gives "a", "" and "".
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(separator, start)) != std::string::npos;
         start = found + separator.size())
        parts.push_back(text.substr(start, found - start));
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

std::string Trim(const std::string& text) {
    return std::string(TrimView(text));
}

std::string_view TrimView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    // The view points into the caller's text and is valid only as long as that is. For an
    // all-blank text begin equals end and the view is empty.
    return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) {
    return TrimView(text).empty();
}

std::string PadRight(const std::string& text, std::size_t n) {
    // Counts characters, not bytes: "Sö" padded to 4 gets two blanks. A longer text is not cut.
    const std::size_t length = CodePointCount(text);
    return length >= n ? text : text + std::string(n - length, ' ');
}

std::string ExtractBaseName(const std::string& path) {
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    return std::filesystem::path(path).stem().string();
}

std::string ExtractFolder(const std::string& path) {
    const std::filesystem::path p(path);
    if (!p.has_parent_path())
        return {};
    std::string folder = p.parent_path().string();
    // The parent of "/a" is "/" and must not get a second slash. back() is valid because the
    // parent path is known not to be empty.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string SelectCaptionItem(const std::string& text, std::int32_t n, const std::string& separator) {
    // Must come before the cast below, where a negative n would turn into a huge index, and before
    // split, which needs a separator.
    if (n < 0 || separator.empty())
        return text;
    const std::vector<std::string> parts = split(text, separator);
    return static_cast<std::size_t>(n) < parts.size() ? parts[static_cast<std::size_t>(n)] : text;
}

std::vector<std::string> SplitBarList(const std::string& text) {
    // split would return one empty part here instead of none.
    if (text.empty())
        return {};
    return split(text, "|");
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return joined;
}

std::string CsvQuote(const std::string& field) {
    if (field.find_first_of("\n\",") == std::string::npos)
        return field;
    std::string quoted = "\"";
    // A field a"b becomes "a""b".
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}
