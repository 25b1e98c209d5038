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

// The documents a command line names, to open once the program has started: a parameter that
// ends in ".qvm" is a measurement file, one that ends in ".qva" an analysis file (without regard
// to case; the last of each wins). A restart names the documents that were open, so that the new
// copy opens them again.
struct TDocumentFiles {
    std::string Measurement;
    std::string Analysis;
    bool operator==(const TDocumentFiles&) const = default;
};
TDocumentFiles DocumentFilesOf(const std::vector<std::string>& parameters);
// The parameters without the documents they name, followed by the given documents.
std::vector<std::string> WithDocumentFiles(const std::vector<std::string>& parameters,
                                           const TDocumentFiles& files);
