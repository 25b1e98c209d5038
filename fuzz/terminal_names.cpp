// The installation's terminal names from the settings file and the presets of "TerminalName.cfg",
// both given the input, and the replacement of the generic names in the input's text. The result
// grows at most as far as every byte of the text turned into the longest name; a text without a
// generic name comes back as it was; with names that hold no character of a generic name, the
// result is that of the replacements made one after another on the whole text.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/document/terminalnames.h"
#include "support/fuzzsupport.h"

namespace {

// Winding names 1..5 and phase names U, V, W, N, as the shipped templates use.
TTestTemp genericFile() {
    TTestTemp file;
    file.WindingNames = {"1", "2", "3", "4", "5"};
    file.PhaseNames.Names = {"U", "V", "W", "N"};
    return file;
}

std::string replacedEverywhere(const std::string& text, const std::string& from, const std::string& to) {
    std::string result;
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result += to;
        start = at + from.size();
    }
    return result + text.substr(start);
}

void checkReplacement(const std::string& text, const TTestTemp& file, const TTerminalNames& names) {
    const std::string result = ReplaceTerminalNames(text, file, names);
    std::size_t longest = 1;
    bool ordinary = true;
    bool anyGeneric = false;
    for (int w = 0; w < TerminalWindingCount; ++w) {
        for (int t = 0; t < TerminalsPerWinding; ++t) {
            const std::string& name = names[w].Names[t];
            longest = std::max(longest, name.size());
            ordinary = ordinary && name.find_first_of("12345UVWN") == std::string::npos;
            anyGeneric = anyGeneric ||
                         (!name.empty() && text.find(file.WindingNames[w] + file.PhaseNames.Names[t]) != std::string::npos);
        }
    }
    Fuzz::Require(result.size() <= text.size() * longest, "the result grows at most to the longest name per byte");
    if (!anyGeneric)
        Fuzz::Require(result == text, "a text without a generic name stays as it was");
    if (!ordinary)
        return;
    // Only with such names: others could make the text grow by a factor per replacement.
    std::string chained = text;
    for (int w = 0; w < TerminalWindingCount; ++w) {
        for (int t = 0; t < TerminalsPerWinding; ++t) {
            if (!names[w].Names[t].empty())
                chained = replacedEverywhere(chained, file.WindingNames[w] + file.PhaseNames.Names[t], names[w].Names[t]);
        }
    }
    Fuzz::Require(result == chained, "ordinary names give the replacements one after another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string presetsPath = Fuzz::ScratchPath("TerminalName.cfg");
    Fuzz::WriteFile(GetIniFileName(), input);
    Fuzz::WriteFile(presetsPath, input);

    const TTestTemp file = genericFile();
    const TIniFile settings(GetIniFileName());
    checkReplacement(input, file, ReadTerminalNames(settings, "TerminalName", GenericTerminalNames()));
    checkReplacement(input, file, ReadTerminalNames(settings, "TerminalName"));
    const TIniFile presetFile(presetsPath);
    for (const TTerminalPreset& preset : ReadTerminalPresets(presetsPath)) {
        Fuzz::Require(presetFile.SectionExists(preset.Section), "a preset is a section of the file");
        checkReplacement(input, file, ReadTerminalNames(presetFile, preset.Section));
    }
    return 0;
}
