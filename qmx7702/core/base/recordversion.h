#pragma once
// Records shared by the measurement and analysis files change with the version of the file they
// sit in; their readers ask here.
#include <optional>
#include <string>

// AnaFileVersion inside an analysis file, else MeasFileVersion.
const std::string& RecordFileVersion(bool inAnalysisFile);
// Whether that version is at most limit ("2.0", "2.1"); nothing when it is not a version text,
// which fails the read.
std::optional<bool> RecordVersionAtMost(bool inAnalysisFile, const std::string& limit);
