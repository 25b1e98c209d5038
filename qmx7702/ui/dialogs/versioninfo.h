#pragma once
// The version block of the running program, as the logo shows it.
#include <string>

struct TVersionInfo {
    std::string LegalCopyright;
    std::string CompanyName;
    std::string FileVersion;  // four numbers, "2.2.0.0"
};

TVersionInfo ExecutableVersionInfo();

// The file version without its last dot-separated part ("2.1.0.5" shows "2.1.0"); a value without
// a dot whole.
std::string ShownSoftwareVersion(const std::string& fileVersion);
