#pragma once
// The installation's own terminal names and how the templates' generic names turn into them.
//
// Stored as 20 keys "W<winding><terminal>" (terminal A, B, C or N; "W1A" .. "W5N") in section
// "TerminalName" of the settings file and in the sections "TerminalName_<n>" (n = 1..100, with a
// display name "Name") of the presets file "TerminalName.cfg" in the program folder.
#include <array>
#include <string>
#include <vector>

#include "core/document/testtemplate.h"

class TIniFile;

inline constexpr int TerminalWindingCount = 5;
inline constexpr int TerminalsPerWinding = 4;  // A, B, C, N

// Windings 1..5 at index 0..4.
using TTerminalNames = std::array<TTermName, TerminalWindingCount>;

// winding 1..5, terminal 0..3 (A, B, C, N): "W1A".
std::string TerminalKey(int winding, int terminal);
// The generic names n + "U", "V", "W", "N" for winding n.
TTerminalNames GenericTerminalNames();

// Missing keys take the default's name.
TTerminalNames ReadTerminalNames(const TIniFile& ini, const std::string& section,
                                 const TTerminalNames& defaults = {});
// Sets the keys in the ini object; the caller writes the file. False when a name cannot be set.
bool WriteTerminalNames(TIniFile& ini, const std::string& section, const TTerminalNames& names);

struct TTerminalPreset {
    std::string Name;
    std::string Section;
    // The names that recognise the preset: winding 1 terminal A, winding 2 B, winding 3 C.
    std::string W1A, W2B, W3C;
};
// The presets of "TerminalName.cfg" in section order; none when the file is missing.
std::vector<TTerminalPreset> ReadTerminalPresets(const std::string& path);

// Replaces, winding by winding and for A, B, C, N in turn, every winding name followed by the
// file's phase or neutral name with the installation's name; windings without a name, terminals
// the file gives no name and empty installation names are skipped. Each replacement works on what
// the earlier ones left of the text, never inside a name they put in, so the time is linear in the
// text's length.
std::string ReplaceTerminalNames(std::string text, const TTestTemp& file, const TTerminalNames& names);

// One row of a template as the selection shows it: Source, Receiver, Grounded, Shorted, Tap.
// With the source on the neutral side, an item whose receiver holds the neutral name has source
// and receiver exchanged before the names are replaced.
std::array<std::string, 5> TemplateRowTexts(const TTempItem& item, const TTestTemp& file,
                                            const TTerminalNames& names, bool sourceOnNeutral);
