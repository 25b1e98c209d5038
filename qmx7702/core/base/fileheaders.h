#pragma once
// The first two lines of the program's own files: the kind of file and its format version.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exact, case-sensitive comparison of a file's first line.
bool IsMeasurementFileHeader(const std::string& line);  // also accepts the sibling product's files
bool IsAnalysisFileHeader(const std::string& line);     // likewise

// The first two lines of a measurement or analysis file, read through DataFile: its kind, then its
// version, which is kept in versionOut once both lines are read. Readable is this or an older version.
enum class THeaderCheck { Readable, Failed, OtherKind, NewerVersion };
THeaderCheck ReadKindAndVersion(bool (*isKind)(const std::string&), const char* currentVersion,
                                std::string& versionOut);
bool IsCalibrationFileHeader(const std::string& line);

// Versions of the files being read; the record readers that depend on the version compare them.
extern std::string MeasFileVersion;
extern std::string AnaFileVersion;
extern std::string CaliFileVersion;

// Fills parts with n + 1 integers: the dot-separated numbers of the text, the rest 0. Leading
// characters other than digits and "." are skipped ("V2.2" reads as 2.2). False when nothing is
// left after them, when a part is not a number or there are more than n + 1 parts.
bool ParseVersion(const std::string& text, std::vector<std::int32_t>& parts, std::size_t n);

// 1 when a is the higher version, -1 when the lower, 0 when equal (2.2 equals 2.2.0; 2.10 is
// above 2.9); nothing when either text is not a version.
std::optional<int> CompareVersions(const std::string& a, const std::string& b);
