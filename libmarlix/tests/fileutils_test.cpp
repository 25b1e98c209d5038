/*
 * Exercises the file helpers on real files: the size query, raw and Intel HEX loading into a
 * bounded buffer, and directory creation. The fixture gives each test its own temporary folder,
 * the test writes its input there and hands the path to the helper. Load targets are prefilled
 * with 0xEE, so comparing the whole buffer shows what was stored and also what was left alone.
 */
#include "base/fileutils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Marlix::Common;
namespace fs = std::filesystem;

namespace {

class FileUtils : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string that ends in
        // six of them.
        std::string pattern = (fs::temp_directory_path() / "marlix-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = folder_ / name;
        // Binary mode keeps line ends and zero bytes as given. The temporary stream is destroyed
        // at the end of this statement, so the file is flushed and closed before its path is
        // returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Stays empty if SetUp fails; TearDown still runs then and finds nothing to remove.
    fs::path folder_;
};

// Exactly capacity bytes on the heap, so that the sanitizer catches any write past them.
struct Target {
    explicit Target(std::uint32_t capacity) : capacity(capacity), bytes(new std::uint8_t[capacity]) {
        std::fill(bytes.get(), bytes.get() + capacity, 0xEE);
    }
    std::vector<std::uint8_t> contents() const { return {bytes.get(), bytes.get() + capacity}; }

    std::uint32_t capacity;
    std::unique_ptr<std::uint8_t[]> bytes;
};

TEST_F(FileUtils, FileSizeAndMissingFile) {
    EXPECT_EQ(fileSize(write("five.bin", "12345")), 5u);
    // Zero is a valid size, so a missing file has to be reported by an exception instead.
    EXPECT_EQ(fileSize(write("empty.bin", "")), 0u);
    try {
        fileSize((folder_ / "missing.bin").string());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // The tail is the system's text for ENOENT, so this match depends on the C library's
        // wording.
        EXPECT_EQ(std::string(error.what()), "stat() failed: No such file or directory");
    }
}

TEST_F(FileUtils, RawReadsUpToTheCapacity) {
    // The explicit length keeps the embedded zero byte; the literal alone would end after three
    // bytes.
    const std::string path = write("raw.bin", std::string("\x01\x02\x03\x00\x05", 5));

    Target large(8);
    EXPECT_TRUE(readFile(path, large.bytes.get(), large.capacity, fileFormatRaw));
    EXPECT_EQ(large.contents(), (std::vector<std::uint8_t>{1, 2, 3, 0, 5, 0xEE, 0xEE, 0xEE}));

    Target small(3);
    // A file longer than the buffer is cut to the capacity and still counts as success.
    EXPECT_TRUE(readFile(path, small.bytes.get(), small.capacity, fileFormatRaw));
    EXPECT_EQ(small.contents(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(FileUtils, ReadFileFailuresAnswerFalse) {
    const std::string path = write("raw.bin", "abc");
    Target target(4);
    EXPECT_FALSE(readFile(path, nullptr, 4, fileFormatRaw));
    EXPECT_FALSE(readFile(path, target.bytes.get(), target.capacity, 2));
    EXPECT_FALSE(
        readFile((folder_ / "missing.bin").string(), target.bytes.get(), target.capacity, fileFormatRaw));
    EXPECT_FALSE(readFile((folder_ / "missing.hex").string(), target.bytes.get(), target.capacity,
                          fileFormatIntelHex));
    // A failed call must not touch the buffer, whichever check refused it.
    EXPECT_EQ(target.contents(), std::vector<std::uint8_t>(4, 0xEE));
}

TEST_F(FileUtils, IntelHexStoresDataRecordsAtTheirAddresses) {
    // A record holds the data count, a 16-bit address, the type, the data and a checksum. The
    // third line thus stores two bytes at address 6, and the fifth puts four at 0x0C, filling
    // bytes 12 to 15.
    const std::string path = write("image.hex",
                                   ":0400000001020304F2\r\n"
                                   ":020000040000FA\r\n"      // extended address: skipped
                                   ":02000600aabb00\r\n"      // lower case, checksum not examined
                                   ":00000800F8\r\n"          // no data
                                   ":04000C00C0C1C2C3F2\r\n"  // ends exactly at the capacity
                                   ":00000001FF\r\n");
    Target target(16);
    EXPECT_TRUE(readFile(path, target.bytes.get(), target.capacity, fileFormatIntelHex));
    EXPECT_EQ(target.contents(), (std::vector<std::uint8_t>{1, 2, 3, 4, 0xEE, 0xEE, 0xAA, 0xBB, 0xEE, 0xEE,
                                                            0xEE, 0xEE, 0xC0, 0xC1, 0xC2, 0xC3}));
}

// A record that does not fit is dropped whole, so bytes 14 and 15 stay 0xEE too. Loading goes on
// with the later records, but the answer is false.
TEST_F(FileUtils, IntelHexRecordPastTheCapacityIsSkipped) {
    const std::string path = write("image.hex",
                                   ":020000001122CB\n"
                                   ":04000E00DEADBEEF00\n"  // would write bytes 14..17 of 16
                                   ":02FFFF00DEAD00\n"      // address far beyond
                                   ":0200040033440000\n"
                                   ":00000001FF\n");
    Target target(16);
    EXPECT_FALSE(readFile(path, target.bytes.get(), target.capacity, fileFormatIntelHex));
    std::vector<std::uint8_t> expected(16, 0xEE);
    expected[0] = 0x11;
    expected[1] = 0x22;
    expected[4] = 0x33;
    expected[5] = 0x44;
    EXPECT_EQ(target.contents(), expected);
}

// A line whose header cannot be read keeps even the good record before it from being stored, while
// a fault in the data part leaves that record in place.
TEST_F(FileUtils, IntelHexBadRecordText) {
    const struct {
        const char* content;
        bool written;  // whether the good record before the bad line arrives
    } cases[] = {
        {":0100000011EE\nnot a record\n", false},   {":0100000011EE\n\n:00000001FF\n", false},  // blank line
        {":0100000011EE\n:0G00000000\n", false},    {":0100000011EE\n:020000\n", false},  // header cut short
        {":0100000011EE\n:04000100AABB\n", true},    // data shorter than its count
        {":0100000011EE\n:02000100AAXY00\n", true},  // data not hexadecimal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Target target(8);
        EXPECT_FALSE(
            readFile(write("bad.hex", c.content), target.bytes.get(), target.capacity, fileFormatIntelHex));
        std::vector<std::uint8_t> expected(8, 0xEE);
        if (c.written) {
            expected[0] = 0x11;
        }
        // The bad record itself stores nothing: with address 1 and a readable AA, byte 1 still has
        // to be 0xEE.
        EXPECT_EQ(target.contents(), expected);
    }
}

TEST_F(FileUtils, CreateDirectoryPath) {
    const fs::path nested = folder_ / "a" / "b" / "c";
    EXPECT_TRUE(createDirectoryPath(nested.string()));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(createDirectoryPath(nested.string()));  // already there
    EXPECT_TRUE(createDirectoryPath((folder_ / "d" / "e/").string()));
    EXPECT_TRUE(fs::is_directory(folder_ / "d" / "e"));

    const std::string file = write("file", "x");
    // A regular file is accepted neither as the directory itself nor as a parent.
    EXPECT_FALSE(createDirectoryPath(file));
    EXPECT_FALSE(createDirectoryPath(file + "/sub"));
    EXPECT_FALSE(createDirectoryPath(""));
}

}  // namespace
