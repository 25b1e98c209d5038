/*
 * Checks directory listing by mask and attribute, deletion by mask, and file write times against
 * real files in a temporary folder. The fixture fills that folder with files that differ in case,
 * extension, leading dot and write permission, and adds two subfolders. Most checks go through its
 * list helper and compare whole vectors, so the order of names counts as much as their presence.
 */
#include "core/base/folderentries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

class FolderEntriesTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a.qvm", "B.QVM", "c.txt", ".hidden.qvm", "ro.qvm"})
            writeFileBytes(dir.file(name), "x");
        ASSERT_EQ(::chmod(dir.file("ro.qvm").c_str(), 0444), 0);
        fs::create_directory(dir.file("sub"));
        // Its name fits *.qvm, so a listing or deletion that went by the name alone would wrongly
        // include this folder.
        fs::create_directory(dir.file("folder.qvm"));
    }

    Names list(const std::string& mask, std::uint32_t attributes) const {
        // The stale entry makes a listing that appends instead of replacing fail, even where the
        // expected result is empty.
        Names names{"stale"};
        ListDirectory(names, dir.path(), mask, attributes);
        return names;
    }

    TempDir dir;
};

}  // namespace

TEST_F(FolderEntriesTest, ListsEntriesByMaskAndAttribute) {
    // Names sort by byte value: '.' (0x2E), then 'B' (0x42), then 'a' (0x61). B.QVM also shows
    // that the mask ignores case.
    EXPECT_EQ(list("*.qvm", faArchive), (Names{".hidden.qvm", "B.QVM", "a.qvm", "ro.qvm"}));
    EXPECT_EQ(list("*.*", faDirectory), (Names{"folder.qvm", "sub"}));  // "*.*" matches names without a dot
    EXPECT_EQ(list("*", faHidden), Names{".hidden.qvm"});
    EXPECT_EQ(list("*", faReadOnly), Names{"ro.qvm"});
    EXPECT_EQ(list("?.txt", faAnyFile), Names{"c.txt"});
    EXPECT_EQ(list("*.qvm", faSysFile), Names{});
    EXPECT_EQ(list("*.csv", faAnyFile), Names{});
}

TEST_F(FolderEntriesTest, ListsMasksInTheOrderOfTheSuffixes) {
    Names names{"stale"};
    // Each suffix is joined to the mask and listed in turn, so c.txt precedes .hidden.qvm although
    // it would sort after it.
    ListDirectoryMasks(names, dir.path(), "*", faArchive, {".txt", ".qvm"});
    EXPECT_EQ(names, (Names{"c.txt", ".hidden.qvm", "B.QVM", "a.qvm", "ro.qvm"}));
}

TEST_F(FolderEntriesTest, MissingFolderListsNothing) {
    Names names{"stale"};
    ListDirectory(names, dir.file("missing/"), "*", faAnyFile);
    EXPECT_TRUE(names.empty());
}

TEST_F(FolderEntriesTest, DeletesMatchingFilesButNoFolders) {
    DeleteFilesInFolder(dir.path(), "*.qvm");
    // The read-only, hidden and upper-case files are gone too; folder.qvm fits the mask but stays.
    EXPECT_EQ(list("*", faAnyFile), (Names{"c.txt", "folder.qvm", "sub"}));
    DeleteFilesInFolder(dir.file("missing/"), "*");  // ignored
}

TEST_F(FolderEntriesTest, WriteTimeIsUtcToTheSecond) {
    const char* savedZone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; later savedZone only tells
    // whether TZ was set.
    const std::string saved = savedZone ? savedZone : "";
    // In POSIX notation +5 lies five hours behind UTC, so a local reading would give 09:05:07
    // instead of 14:05:07.
    setenv("TZ", "XYZ+5", 1);  // the local zone must not matter
    tzset();

    // The extra 0.9 s must be cut off, not rounded up to 14:05:08. UTIME_OMIT leaves the access
    // time alone.
    const timespec times[2] = {{0, UTIME_OMIT}, {1493820307, 900000000}};  // 2017-05-03 14:05:07.9 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("c.txt").c_str(), times, 0), 0);
    TDateTime expected = 0;
    ASSERT_TRUE(TryEncodeDateTime({2017, 5, 3, 14, 5, 7}, expected));
    EXPECT_EQ(GetFileWriteTime(dir.file("c.txt")), expected);

    writeFileBytes(dir.file("new.log"), "x");
    // Date values count days, so 5.0 / 86400 allows five seconds between writing the file and
    // reading the clock.
    EXPECT_NEAR(GetFileWriteTime(dir.file("new.log")), NowUtc(), 5.0 / 86400);

    savedZone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST_F(FolderEntriesTest, NoWriteTimeForFoldersAndMissingFiles) {
    EXPECT_EQ(GetFileWriteTime(dir.file("sub")), kNoDate);
    EXPECT_EQ(GetFileWriteTime(dir.file("missing.log")), kNoDate);
}
