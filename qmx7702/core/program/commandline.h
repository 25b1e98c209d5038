#pragma once
// The program's command-line switches: "/sim", "/lmp", "/log<n>", "/as<n>" and "/" followed by the
// service code of the settings. Parameters compare without regard to case; later ones win.
#include <string>
#include <vector>

// Every switch global back to its start value: no simulation, no service mode, no parameter
// file, log threshold 15, no library found, no auto-start.
void ResetSwitches();

// The parameters after the program's name. "/log" and "/as" take any parameter that begins with
// them and read its rest as a decimal number; a rest that is not one leaves the value as it was.
// Anything unknown is ignored.
void ParseCommandLine(const std::vector<std::string>& parameters);
