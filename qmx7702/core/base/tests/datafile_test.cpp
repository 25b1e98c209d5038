/*
 * Pins the byte format of the record files and the behaviour of the global DataFile session that
 * the free read and write functions work on. A write session runs Assign, Rewrite, the writes,
 * Commit and Close; a read session runs Assign, Reset and the reads. The tests compare saved bytes
 * with literals or read handmade bytes, so an error shared by writer and reader cannot hide. The
 * rest covers cut-off input, refused sessions and what stays in the folder.
 */
#include "core/base/datafile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/notgiven.h"
#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// DataFile outlives the single test, so the fixture closes it after each one; otherwise a session
// left open would carry over into the next test.
class DataFileTest : public testing::Test {
  protected:
    void TearDown() override { DataFile.Close(); }

    // Writes through DataFile and returns the bytes of the saved file.
    template <typename Writes>
    std::string saved(Writes writes) {
        DataFile.Assign(path);
        EXPECT_TRUE(DataFile.Rewrite());
        EXPECT_TRUE(writes());
        // Without Commit the Close would discard the writes, and the bytes read below would not be
        // the new ones.
        EXPECT_TRUE(DataFile.Commit());
        DataFile.Close();
        return readFileBytes(path);
    }

    // Puts the given bytes on disk directly, bypassing the writers, so that damaged files can be
    // tested.
    void openForReading(const std::string& bytes) {
        writeFileBytes(path, bytes);
        DataFile.Assign(path);
        ASSERT_TRUE(DataFile.Reset());
    }

    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir dir;
    // Declared after dir because its initialiser uses dir; members are initialised in order of
    // declaration.
    std::string path = dir.file("record.qvm");
};

}  // namespace

TEST_F(DataFileTest, EachPrimitiveWritesItsExactBytes) {
    const std::string bytes = saved([] {
        return WriteByte(0xAB) && WriteWord(0x1234) && WriteDouble(1.0) && WriteAnsiLine("Grüße €") &&
               WriteWideLine("Ω𝄞") && WriteStringList({"a", ""});
    });
    // The literals are split where a letter after a hex escape would be taken as another digit, as
    // with \xDF before e. The s suffix keeps the zero bytes, which would otherwise end the string.
    EXPECT_EQ(bytes,
              "\xAB"                              // byte
              "\x34\x12"                          // word, low byte first
              "\x00\x00\x00\x00\x00\x00\xF0\x3F"  // 1.0
              "Gr\xFC\xDF"
              "e \x80\r\n"                             // Windows-1252 line
              "\xA9\x03\x34\xD8\x1E\xDD\r\x00\n\x00"s  // UTF-16LE line with a surrogate pair
              "\x02\x00"                               // list: count
              "a\x00\r\x00\n\x00"                      // "a"
              "\r\x00\n\x00"s);                        // ""

    DataFile.Assign(path);
    ASSERT_TRUE(DataFile.Reset());
    std::uint8_t byte = 0;
    std::uint16_t word = 0;
    double number = 0;
    std::string ansi, wide;
    // The old entry must be gone after the read: the list is replaced, not extended.
    std::vector<std::string> list{"stale"};
    ASSERT_TRUE(ReadByte(byte) && ReadWord(word) && ReadDouble(number) && ReadAnsiLine(ansi) &&
                ReadWideLine(wide) && ReadStringList(list));
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(number, 1.0);
    EXPECT_EQ(ansi, "Grüße €");
    EXPECT_EQ(wide, "Ω𝄞");
    EXPECT_EQ(list, (std::vector<std::string>{"a", ""}));
    EXPECT_FALSE(ReadByte(byte));  // at the end
}

TEST_F(DataFileTest, DoubleBitPatternsSurvive) {
    const std::uint64_t patterns[] = {
        kNotGivenBits,          // not given
        0x7FF8000000000000ULL,  // quiet NaN of the C++ library
        0x7FF0000000000001ULL,  // signalling NaN
        0x7FF4DEADBEEF0001ULL,  // signalling NaN with a payload
        0x8000000000000000ULL,  // -0
        0x0000000000000001ULL,  // smallest subnormal
    };
    const std::string bytes = saved([&] {
        for (const std::uint64_t bits : patterns) {
            if (!WriteDouble(std::bit_cast<double>(bits)))
                return false;
        }
        return true;
    });
    ASSERT_EQ(bytes.size(), 8 * std::size(patterns));
    // kNotGivenBits with the low byte first, which makes it 0xFFF8000000000000.
    EXPECT_EQ(bytes.substr(0, 8), "\x00\x00\x00\x00\x00\x00\xF8\xFF"s);

    DataFile.Assign(path);
    ASSERT_TRUE(DataFile.Reset());
    for (const std::uint64_t bits : patterns) {
        double value = 0;
        ASSERT_TRUE(ReadDoubleBits(value));
        // Compares bits, since a NaN is unequal to itself and -0 equals 0 as a double.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), bits) << std::hex << bits;
    }
}

TEST_F(DataFileTest, LineWritersPutBlanksForLineBreaks) {
    const std::string bytes = saved([] { return WriteAnsiLine("a\r\nb") && WriteWideLine("x\ny\rz"); });
    // CR and LF each become one blank, so CR LF gives two.
    EXPECT_EQ(bytes, "a  b\r\nx\x00 \x00y\x00 \x00z\x00\r\x00\n\x00"s);

    DataFile.Assign(path);
    ASSERT_TRUE(DataFile.Reset());
    std::string first, second, third;
    EXPECT_TRUE(ReadAnsiLine(first) && ReadWideLine(second));
    EXPECT_EQ(first, "a  b");
    EXPECT_EQ(second, "x y z");
    EXPECT_FALSE(ReadAnsiLine(third));  // nothing was split off
}

TEST_F(DataFileTest, AnsiLineOfCharactersOutsideWindows1252GetsQuestionMarks) {
    // The degree sign exists in Windows-1252 as 0xB0, the omega does not.
    EXPECT_EQ(saved([] { return WriteAnsiLine("°C Ω"); }),
              "\xB0"
              "C ?\r\n");
}

TEST_F(DataFileTest, ReadingLinesDropsEveryCrAndStopsAtTheEnd) {
    openForReading("a\rb\r\nlast");
    std::string line;
    EXPECT_TRUE(ReadAnsiLine(line));
    EXPECT_EQ(line, "ab");
    EXPECT_FALSE(ReadAnsiLine(line));  // the file ends before LF: what was read is kept
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ReadAnsiLine(line));
    // Nothing is left to read, and the text of the call before must not remain.
    EXPECT_EQ(line, "");
}

TEST_F(DataFileTest, WideLineCutInsideAUnitFails) {
    // Three whole units, o, k and LF, then a single byte that is only half a unit.
    openForReading("o\x00k\x00\n\x00x"s);
    std::string line;
    EXPECT_TRUE(ReadWideLine(line));
    EXPECT_EQ(line, "ok");
    EXPECT_FALSE(ReadWideLine(line));
}

TEST_F(DataFileTest, ShortNumbersFailAtTheEnd) {
    openForReading("\x01");
    std::uint16_t word = 0;
    EXPECT_FALSE(ReadWord(word));
    // Seven bytes, one short of a double.
    openForReading("1234567");
    double number = 0;
    EXPECT_FALSE(ReadDoubleBits(number));
}

TEST_F(DataFileTest, EmptyStringListIsOneZeroWord) {
    EXPECT_EQ(saved([] { return WriteStringList({}); }), "\x00\x00"s);
    DataFile.Assign(path);
    ASSERT_TRUE(DataFile.Reset());
    std::vector<std::string> list{"stale"};
    EXPECT_TRUE(ReadStringList(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(DataFileTest, StringListCutShortKeepsTheCompleteLines) {
    // Count 3, one line, then the file ends inside a unit of the second.
    openForReading(
        "\x03\x00"
        "o\x00n\x00"
        "e\x00\r\x00\n\x00"
        "t\x00w"s);
    std::vector<std::string> list;
    EXPECT_FALSE(ReadStringList(list));
    EXPECT_EQ(list, std::vector<std::string>{"one"});
}

TEST_F(DataFileTest, ListTooLongForItsCountIsRefused) {
    DataFile.Assign(path);
    ASSERT_TRUE(DataFile.Rewrite());
    // The count is a 16-bit word: 65535 is the largest that fits, and 65536 would be stored as 0.
    EXPECT_FALSE(WriteStringList(std::vector<std::string>(65536, "x")));
    EXPECT_TRUE(WriteStringList(std::vector<std::string>(65535, "")));
    DataFile.Close();
}

TEST_F(DataFileTest, SaveReplacesTheFileOnlyOnCommit) {
    writeFileBytes(path, "previous");
    DataFile.Assign(path);
    ASSERT_TRUE(DataFile.Rewrite());
    ASSERT_TRUE(WriteAnsiLine("half written"));
    DataFile.Close();  // the save failed on the way
    EXPECT_EQ(readFileBytes(path), "previous");
    // No temporary file is left beside the record either.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"record.qvm"});

    EXPECT_EQ(saved([] { return WriteAnsiLine("new"); }), "new\r\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"record.qvm"});
}

TEST_F(DataFileTest, ReplacedFileKeepsItsPermissions) {
    writeFileBytes(path, "previous");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    saved([] { return WriteByte(1); });
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
}

TEST_F(DataFileTest, ReadOnlyFileIsNotReplaced) {
    writeFileBytes(path, "keep");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    DataFile.Assign(path);
    // The refusal already comes at Rewrite, and the write and commit after it fail as well instead
    // of touching the file.
    EXPECT_FALSE(DataFile.Rewrite());
    EXPECT_FALSE(WriteByte(1));
    EXPECT_FALSE(DataFile.Commit());
    EXPECT_EQ(readFileBytes(path), "keep");
}

TEST_F(DataFileTest, SessionsRefuseWhatTheyWereNotOpenedFor) {
    std::uint8_t byte = 0;
    DataFile.Assign(dir.file("missing.qvm"));
    EXPECT_FALSE(DataFile.Reset());
    EXPECT_FALSE(ReadByte(byte));
    EXPECT_FALSE(WriteByte(1));

    DataFile.Assign(dir.file("no such folder/x.qvm"));
    EXPECT_FALSE(DataFile.Rewrite());
    DataFile.Assign(dir.path());  // a folder
    EXPECT_FALSE(DataFile.Rewrite());

    // A session opened with Reset only reads; the refused write and commit leave the bytes as they
    // were.
    openForReading("abc");
    EXPECT_FALSE(WriteByte(1));
    EXPECT_FALSE(DataFile.Commit());
    EXPECT_EQ(readFileBytes(path), "abc");
}
