/*
 * Turns the generic terminal names of a test template into the installation's own, and moves such
 * names between ini sections and a TTerminalNames array. The reader and the writer of the array
 * both build their keys with TerminalKey, so what one stores the other finds. For display,
 * TemplateRowTexts settles which text is source and which is receiver, then sends its five texts
 * through ReplaceTerminalNames. That cuts a text into pieces, replaces within the pieces still
 * open, and joins them at the end.
 */
#include "core/document/terminalnames.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/base/inifile.h"

namespace {

constexpr char terminalLetters[TerminalsPerWinding] = {'A', 'B', 'C', 'N'};
constexpr int presetSectionCount = 100;

// A stretch of the result: text of the original, or an installed name that later replacements
// leave alone.
struct Piece {
    // A view and not a copy: it points into the text being worked on or into an installed name, so
    // both must outlive the list of pieces.
    std::string_view text;
    bool replaced;
};

// Replaces every occurrence of `from` in the pieces not yet replaced, left to right.
void replaceInPieces(std::vector<Piece>& pieces, std::string_view from, std::string_view to) {
    // Only `to` and parts of older pieces are stored here. `from` may therefore be a temporary
    // string of the caller that is gone after the call.
    std::vector<Piece> result;
    result.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        if (piece.replaced) {
            result.push_back(piece);
            continue;
        }
        std::size_t start = 0;
        // `from` must not be empty, or start would never advance and the loop would not end. With
        // "1U" replaced in "1U-1V", the match at 0 adds no empty piece in front, the name goes in,
        // and "-1V" stays open for later passes.
        for (auto at = piece.text.find(from); at != std::string_view::npos; at = piece.text.find(from, start)) {
            if (at > start)
                result.push_back({piece.text.substr(start, at - start), false});
            result.push_back({to, true});
            start = at + from.size();
        }
        if (start < piece.text.size())
            result.push_back({piece.text.substr(start), false});
    }
    pieces = std::move(result);
}

}  // namespace

// winding is the number written in the key, counted from 1, while terminal is an index from 0:
// winding 2 with terminal 3 gives "W2N". Loops over array indexes therefore pass w + 1 and a plain
// t.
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
            // The first name that cannot be set ends the loop; the names set before it are not
            // taken back.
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
        // A gap in the numbering does not end the search: sections 1 and 7 alone give two presets.
        if (!file.SectionExists(section))
            continue;
        presets.push_back({file.ReadString(section, "Name", ""), section, file.ReadString(section, "W1A", ""),
                           file.ReadString(section, "W2B", ""), file.ReadString(section, "W3C", "")});
    }
    return presets;
}

std::string ReplaceTerminalNames(std::string text, const TTestTemp& file, const TTerminalNames& names) {
    // An installed name is never searched again: names holding the next terminal's generic name
    // would otherwise make each replacement grow the text by a factor.
    std::vector<Piece> pieces{{text, false}};
    // Take the text "1U-1N", winding name "1", phase names "U" and "N", installed "H1" and "H0".
    // The pass for A leaves H1 and "-1N", the pass for N leaves H1, "-" and H0, and the join gives
    // "H1-H0".
    for (int w = 0; w < TerminalWindingCount; ++w) {
        const std::string& winding = file.WindingNames[w];
        if (winding.empty())
            continue;
        for (int t = 0; t < TerminalsPerWinding; ++t) {
            const std::string& generic = file.PhaseNames.Names[t];
            const std::string& installed = names[w].Names[t];
            // Without a phase name the winding name alone would match inside other terminals' names.
            if (!generic.empty() && !installed.empty())
                replaceInPieces(pieces, winding + generic, installed);
        }
    }
    std::string result;
    for (const Piece& piece : pieces)
        result += piece.text;
    return result;
}

std::array<std::string, 5> TemplateRowTexts(const TTempItem& item, const TTestTemp& file,
                                            const TTerminalNames& names, bool sourceOnNeutral) {
    std::string source = item.Source;
    std::string receiver = item.Receiver;
    // The neutral is the last of the four names. The test below needs the generic texts, as the
    // installed name need not contain the neutral name, and an empty neutral is ruled out because
    // it would be found in any receiver.
    const std::string& neutral = file.PhaseNames.Names[TerminalsPerWinding - 1];
    if (sourceOnNeutral && !neutral.empty() && receiver.find(neutral) != std::string::npos)
        std::swap(source, receiver);
    return {ReplaceTerminalNames(source, file, names), ReplaceTerminalNames(receiver, file, names),
            ReplaceTerminalNames(item.Grounded, file, names), ReplaceTerminalNames(item.Shorted, file, names),
            ReplaceTerminalNames(item.Tap, file, names)};
}
