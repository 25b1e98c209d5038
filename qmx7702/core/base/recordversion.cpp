/*
 * Picks the format version of the enclosing file and compares it with a limit, so that record
 * readers can branch on it.
 */
#include "core/base/recordversion.h"

#include "core/base/fileheaders.h"

const std::string& RecordFileVersion(bool inAnalysisFile) {
    return inAnalysisFile ? AnaFileVersion : MeasFileVersion;
}

std::optional<bool> RecordVersionAtMost(bool inAnalysisFile, const std::string& limit) {
    const std::optional<int> order = CompareVersions(RecordFileVersion(inAnalysisFile), limit);
    if (!order)
        return std::nullopt;
    return *order <= 0;
}
