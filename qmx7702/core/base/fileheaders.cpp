#include "core/base/fileheaders.h"

#include <charconv>

#include "core/base/datafile.h"

std::string MeasFileVersion;
std::string AnaFileVersion;
std::string CaliFileVersion;

bool IsMeasurementFileHeader(const std::string& line) {
    return line == "QMX7702 Measurement Data" || line == "QMX7701 Measurement Data";
}

bool IsAnalysisFileHeader(const std::string& line) {
    return line == "QMX7702 Analysis Data" || line == "QMX7701 Analysis Data";
}

bool IsCalibrationFileHeader(const std::string& line) {
    return line == "QMX7702 Calibration Data";
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool parseInteger(std::string_view text, std::int32_t& value) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The program's versions have two parts; ten are plenty for any version text met in practice.
constexpr std::size_t kVersionParts = 10;

}  // namespace

bool ParseVersion(const std::string& text, std::vector<std::int32_t>& parts, std::size_t n) {
    parts.assign(n + 1, 0);
    std::string_view rest(text);
    while (!rest.empty() && !isDigit(rest.front()) && rest.front() != '.')
        rest.remove_prefix(1);
    // A line without a number is no version, not version 0 (which would pick the oldest layout).
    if (rest.empty())
        return false;
    for (std::size_t index = 0; !rest.empty(); ++index) {
        const std::size_t dot = rest.find('.');
        if (index > n || !parseInteger(rest.substr(0, dot), parts[index]))
            return false;
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return true;
}

std::optional<int> CompareVersions(const std::string& a, const std::string& b) {
    std::vector<std::int32_t> left, right;
    if (!ParseVersion(a, left, kVersionParts) || !ParseVersion(b, right, kVersionParts))
        return std::nullopt;
    // Every part counts: stopping at the first pair of zeros would make 2.0.1 equal 2.0.2.
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i] != right[i])
            return left[i] > right[i] ? 1 : -1;
    }
    return 0;
}

THeaderCheck ReadKindAndVersion(bool (*isKind)(const std::string&), const char* currentVersion,
                                std::string& versionOut) {
    std::string kind;
    std::string version;
    // A first line that is not the kind's, even one the file's end cut short, tells a file of
    // another kind.
    const bool kindRead = ReadAnsiLine(kind);
    if (!isKind(kind))
        return THeaderCheck::OtherKind;
    if (!kindRead || !ReadAnsiLine(version))
        return THeaderCheck::Failed;
    versionOut = version;
    const std::optional<int> againstCurrent = CompareVersions(version, currentVersion);
    if (!againstCurrent)
        return THeaderCheck::Failed;
    return *againstCurrent > 0 ? THeaderCheck::NewerVersion : THeaderCheck::Readable;
}
