// Every test process runs with its own program, configuration and data folders, so no test
// reads or writes the user's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/tests/support/temp_dir.h"

namespace {
TestFolders folders;
}

const TestFolders& testFolders() { return folders; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TempDir root;
    folders = {root.file("program/"), root.file("config/"), root.file("data/")};
    for (const auto* dir : {&folders.program, &folders.config, &folders.data})
        std::filesystem::create_directories(*dir);
    setenv("QMX7702_PROGRAM_DIR", folders.program.c_str(), 1);
    setenv("QMX7702_CONFIG_DIR", folders.config.c_str(), 1);
    setenv("QMX7702_DATA_DIR", folders.data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.file("xdg-config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", root.file("documents").c_str(), 1);
    setenv("HOME", root.file("home").c_str(), 1);
    return RUN_ALL_TESTS();
}
