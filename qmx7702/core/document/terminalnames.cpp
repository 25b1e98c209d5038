#include "core/document/terminalnames.h"

#include <utility>

#include "core/base/inifile.h"

namespace {

constexpr char terminalLetters[TerminalsPerWinding] = {'A', 'B', 'C', 'N'};
constexpr int presetSectionCount = 100;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string TerminalKey(int winding, int terminal) {
    return "W" + std::to_string(winding) + terminalLetters[terminal];
}

TTerminalNames GenericTerminalNames() {
    TTerminalNames names;
    for (int w = 0; w < TerminalWindingCount; ++w) {
        const std::string number = std::to_string(w + 1);
        names[w].Names = {number + "U", number + "V", number + "W", number + "N"};
    }
    return names;
}

TTerminalNames ReadTerminalNames(const TIniFile& ini, const std::string& section,
                                 const TTerminalNames& defaults) {
    TTerminalNames names;
    for (int w = 0; w < TerminalWindingCount; ++w) {
        for (int t = 0; t < TerminalsPerWinding; ++t)
            names[w].Names[t] = ini.ReadString(section, TerminalKey(w + 1, t), defaults[w].Names[t]);
    }
    return names;
}

bool WriteTerminalNames(TIniFile& ini, const std::string& section, const TTerminalNames& names) {
    for (int w = 0; w < TerminalWindingCount; ++w) {
        for (int t = 0; t < TerminalsPerWinding; ++t) {
            if (!ini.WriteString(section, TerminalKey(w + 1, t), names[w].Names[t]))
                return false;
        }
    }
    return true;
}

std::vector<TTerminalPreset> ReadTerminalPresets(const std::string& path) {
    const TIniFile file(path);
    std::vector<TTerminalPreset> presets;
    for (int n = 1; n <= presetSectionCount; ++n) {
        const std::string section = "TerminalName_" + std::to_string(n);
        if (!file.SectionExists(section))
            continue;
        presets.push_back({file.ReadString(section, "Name", ""), section, file.ReadString(section, "W1A", ""),
                           file.ReadString(section, "W2B", ""), file.ReadString(section, "W3C", "")});
    }
    return presets;
}

std::string ReplaceTerminalNames(std::string text, const TTestTemp& file, const TTerminalNames& names) {
    for (int w = 0; w < TerminalWindingCount; ++w) {
        const std::string& winding = file.WindingNames[w];
        if (winding.empty())
            continue;
        for (int t = 0; t < TerminalsPerWinding; ++t) {
            const std::string& generic = file.PhaseNames.Names[t];
            const std::string& installed = names[w].Names[t];
            // Without a phase name the winding name alone would match inside other terminals' names.
            if (!generic.empty() && !installed.empty())
                replaceAll(text, winding + generic, installed);
        }
    }
    return text;
}

std::array<std::string, 5> TemplateRowTexts(const TTempItem& item, const TTestTemp& file,
                                            const TTerminalNames& names, bool sourceOnNeutral) {
    std::string source = item.Source;
    std::string receiver = item.Receiver;
    const std::string& neutral = file.PhaseNames.Names[TerminalsPerWinding - 1];
    if (sourceOnNeutral && !neutral.empty() && receiver.find(neutral) != std::string::npos)
        std::swap(source, receiver);
    return {ReplaceTerminalNames(source, file, names), ReplaceTerminalNames(receiver, file, names),
            ReplaceTerminalNames(item.Grounded, file, names), ReplaceTerminalNames(item.Shorted, file, names),
            ReplaceTerminalNames(item.Tap, file, names)};
}
