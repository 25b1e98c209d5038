#pragma once
#include <string>

// Fills a program folder as an installation has it: "Default.cfg", "TerminalName.cfg",
// "Languages/", "Templates/", the default calibration, the report style sheets and the logo,
// each taken from the build's output (generated files) and from qmx7702/data/ (which wins)
// where it exists there. Fails the calling test when nothing at all could be copied.
void BuildProgramFolder(const std::string& folder);
