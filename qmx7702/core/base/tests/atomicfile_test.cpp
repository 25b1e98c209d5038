/*
 * Checks that an atomic write either replaces the whole target or leaves it untouched. The tests
 * work in a temporary folder and count its entries at the end, since a leftover temporary file
 * would show as one entry too many.
 */
#include "core/base/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/tests/support/temp_dir.h"

namespace {

std::size_t entryCount(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

}  // namespace

TEST(AtomicFile, ReplacesContentsAndKeepsPermissions) {
    TempDir dir;
    const std::string path = dir.file("a.xml");
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    EXPECT_EQ(readFileBytes(path), "first");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // The explicit length 7 keeps the embedded zero byte; without it the string would end after
    // "sec".
    ASSERT_TRUE(WriteFileAtomically(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(readFileBytes(path), std::string("sec\0ond", 7));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.file("no/such/folder.xml"), "x", &error));
    EXPECT_NE(error.find("no/such/folder.xml"), std::string::npos);
    EXPECT_FALSE(WriteFileAtomically("", "x"));
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(WriteFileAtomically(dir.file("folder"), "x"));

    const std::string readOnly = dir.file("kept.xml");
    writeFileBytes(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_FALSE(WriteFileAtomically(readOnly, "x", &error));
    EXPECT_EQ(readFileBytes(readOnly), "keep");
    // The two entries are the directory "folder" and kept.xml; a third would be a temporary file
    // left behind by one of the failed writes.
    EXPECT_EQ(entryCount(dir.path()), 2u);
}
