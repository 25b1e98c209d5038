#pragma once
// The measurement page's own set-up (the conditions of the Setup tab and the Manual tab's sweep,
// connection and notes) carried over a language change's restart, as the open documents are:
// the copy that ends for the restart writes it into a file of the configuration folder, and the
// copy it launches, marked on its command line, takes it from there and removes the file. Any
// other start removes what a restart that failed to launch left, and takes nothing.
#include <string>
#include <vector>

class TMeasConfig;
struct TMeasInfo;

std::string RestartSetupFileName();

// The parameters of the copy a restart launches: these with the restart's mark, once.
std::vector<std::string> WithRestartMark(const std::vector<std::string>& parameters);
bool StartedByRestart(const std::vector<std::string>& parameters);
// For a start that no restart launched.
void DiscardSetupKeptForRestart();

// False, with the reason logged, when the file could not be written.
bool KeepSetupForRestart(const TMeasInfo& info, const TMeasConfig& config);

// False, and both left as they are, when no set-up was kept. A value missing from the file takes
// its default.
bool TakeSetupKeptForRestart(TMeasInfo& info, TMeasConfig& config);
