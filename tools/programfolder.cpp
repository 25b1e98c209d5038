/*
 * Derives the program folder from the executable's own: build/x/tools becomes build/x/bin.
 */
#include "programfolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/base/folders.h"

void ChooseProgramFolder() {
    // A variable set to an empty string counts as unset.
    if (const char* dir = std::getenv("QMX7702_PROGRAM_DIR"); dir && *dir)
        return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path bin = fs::weakly_canonical(fs::path(GetExeFolder()) / ".." / "bin", ignored);
    setenv("QMX7702_PROGRAM_DIR", bin.c_str(), 1);
}
