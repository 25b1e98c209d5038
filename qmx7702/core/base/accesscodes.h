#pragma once
// The access codes of the about box's hidden entry and of the service switch on the command line.
// They are settings, not part of the program: section "System" of the settings file, keys
// "ServiceAccessCode" (service mode) and "ProbesAccessCode" (probes adjustment). A key left empty
// accepts no code.
#include <string>

std::string ServiceAccessCode();
std::string ProbesAccessCode();
