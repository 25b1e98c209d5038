// The ini files (settings, "Default.cfg", "Advanced.cfg", language files): load, rewrite, load
// again, and no key or value may be lost or changed; a file that is not rewritten stays as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/inifile.h"
#include "core/base/textcodec.h"
#include "support/fuzzsupport.h"

namespace {

// The names of the section headers of a text: enough to walk what a load should have found,
// since the ini class cannot list its sections.
void addSectionNames(const std::string& text, std::vector<std::string>& names) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t open = text.find_first_not_of(" \t", start);
        if (open < end && text[open] == '[') {
            const std::size_t close = text.find(']', open);
            if (close < end) {
                const std::string name = text.substr(open + 1, close - open - 1);
                const std::size_t first = name.find_first_not_of(" \t");
                const std::size_t last = name.find_last_not_of(" \t");
                names.push_back(first == std::string::npos ? "" : name.substr(first, last - first + 1));
            }
        }
        start = end + 1;
    }
}

// The UTF-16 units after a byte-order mark; nothing without one.
std::optional<std::u16string> utf16Units(const std::string& bytes) {
    const bool little = bytes.starts_with("\xFF\xFE");
    if (!little && !bytes.starts_with("\xFE\xFF"))
        return std::nullopt;
    std::u16string units;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const auto low = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
        const auto high = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
        units.push_back(static_cast<char16_t>(low | high << 8));
    }
    return units;
}

// Whether the whole file is text in its encoding without a NUL: only such a file may be rewritten,
// since a load stops at what it cannot decode and a rewrite would drop the rest. Text without a
// mark that is not UTF-8 is Windows-1252, where every byte is a character.
bool decodesWhole(const std::string& bytes) {
    if (const auto units = utf16Units(bytes))
        return bytes.size() % 2 == 0 && IsValidUtf16(*units) && units->find(u'\0') == std::u16string::npos;
    const bool marked = bytes.starts_with("\xEF\xBB\xBF");
    const std::string_view text = std::string_view(bytes).substr(marked ? 3 : 0);
    return (!marked || IsValidUtf8(text)) && text.find('\0') == std::string_view::npos;
}

using Entries = std::vector<std::string>;

// Each section's keys in file order, each with its value.
Entries entriesOf(const TIniFile& ini, const std::vector<std::string>& sections) {
    Entries entries;
    for (const std::string& section : sections) {
        entries.push_back("[" + section + "]");
        for (const std::string& key : ini.ReadSection(section))
            entries.push_back(key + "=" + ini.ReadString(section, key, "\n(missing)"));
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = Fuzz::ScratchPath("settings.ini");
    const std::string input(reinterpret_cast<const char*>(data), size);
    Fuzz::WriteFile(path, input);

    std::vector<std::string> sections{""};
    addSectionNames(input, sections);
    if (const auto units = utf16Units(input))
        addSectionNames(Utf16ToUtf8(*units), sections);
    else if (!IsValidUtf8(input))
        addSectionNames(Windows1252ToUtf8(input), sections);
    // Kept in memory past the rewrite: it does not read the file again.
    const TIniFile loaded(path);
    if (!loaded.UpdateFile()) {
        Fuzz::Require(Fuzz::ReadFile(path) == input, "a file that is not rewritten stays as it was");
        return 0;
    }
    Fuzz::Require(decodesWhole(input), "a file not read whole is never rewritten");
    const std::string rewritten = Fuzz::ReadFile(path);
    addSectionNames(rewritten, sections);
    const TIniFile reloaded(path);
    Fuzz::Require(entriesOf(loaded, sections) == entriesOf(reloaded, sections),
                  "rewriting loses or changes no key");
    Fuzz::Require(reloaded.UpdateFile() && Fuzz::ReadFile(path) == rewritten,
                  "a rewritten file rewrites to the same bytes");
    return 0;
}
