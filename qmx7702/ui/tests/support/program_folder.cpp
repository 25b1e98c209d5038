/*
 * Collects the known program files from two source folders into one target folder. A name missing
 * from a source is skipped, and the test fails only if neither source had any.
 */
#include "ui/tests/support/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* programFiles[] = {
    "Default.cfg",  "TerminalName.cfg",   "Languages",       "Templates",
    "QMX7702.qvdc", "MeasurementRep.xsl", "AnalysisRep.xsl", "Logo.gif",
};

// The folder the build puts next to the executable.
fs::path buildOutputFolder() {
    // When the variable is unset or empty, the path stays empty and copyExisting copies nothing
    // from it.
    const char* binaryDir = std::getenv("QMX_TEST_BINARY_DIR");
    return binaryDir && *binaryDir ? fs::path(binaryDir) / "bin" : fs::path();
}

int copyExisting(const fs::path& from, const fs::path& to) {
    int copied = 0;
    if (from.empty())
        return copied;
    for (const char* name : programFiles) {
        std::error_code ec;
        if (!fs::exists(from / name, ec))
            continue;
        // Folders such as "Templates" are copied with their contents and merged into an existing
        // one, where files of the same name are replaced.
        fs::copy(from / name, to / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
        EXPECT_FALSE(ec) << "cannot copy " << (from / name) << ": " << ec.message();
        ++copied;
    }
    return copied;
}

}  // namespace

void BuildProgramFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    ASSERT_FALSE(ec) << "cannot create " << folder;
    const int copied = copyExisting(buildOutputFolder(), folder) + copyExisting(QMX_DATA_SOURCE_DIR, folder);
    ASSERT_GT(copied, 0) << "no program files found in the build or in " << QMX_DATA_SOURCE_DIR;
}
