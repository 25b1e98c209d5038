/*
 * Checks the log against real files in the Logs folder below the test configuration folder. The
 * fixture opens a new log with numbered stamps, so its tests compare the file byte for byte, while
 * the plain tests use the real clock to check opening, naming and purging. The open file, the
 * stamp source and the threshold are shared by the whole process, so a test has to close its log
 * and put back what it changed. Tests that do not use the fixture clear the folder themselves
 * before they start.
 */
#include "core/base/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string logFolder() {
    // The trailing slash lets callers append a file name directly, and the configuration path must
    // itself end in a separator.
    return testFolders().config + "Logs/";
}

// The folder must exist, because directory_iterator throws otherwise. The order of the entries is
// unspecified, so callers rely on there being exactly one.
std::vector<fs::path> logFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(logFolder()))
        files.push_back(entry.path());
    return files;
}

// Each test opens a fresh log whose lines carry the stamps 10:00:00.001, .002, ... in the order
// the lines are taken.
class LogFile : public testing::Test {
  protected:
    void SetUp() override { restart(); }
    void TearDown() override {
        CloseLogFile();
        // The installed lambda captures this fixture, so it must be gone before the fixture is
        // destroyed.
        SetLogLineStampSource({});
        // Cases lower the threshold, and the default threshold test expects to find 15, whatever
        // ran before it.
        LogLevelThreshold = kLogLevelError;
    }

    // Also called once per table case, so that each case starts with an empty folder and the stamp
    // .001. The log is closed first, so that no open file is deleted under the writer.
    void restart() {
        CloseLogFile();
        fs::remove_all(logFolder());
        stamps_ = 0;
        SetLogLineStampSource([this] {
            const std::string count = std::to_string(++stamps_);
            // Pads to three digits, so 7 becomes "007". The size check keeps the unsigned
            // subtraction from wrapping once the count has four digits.
            return "10:00:00." + std::string(count.size() < 3 ? 3 - count.size() : 0, '0') + count;
        });
        ASSERT_TRUE(OpenLogFile());
    }

    // With any number of logs but one it returns a text such as "<2 logs>", so the comparison
    // fails and shows the count. An existing but empty log gives "".
    static std::string fileBytes() {
        const auto files = logFiles();
        return files.size() == 1 ? readFileBytes(files.front().string())
                                 : "<" + std::to_string(files.size()) + " logs>";
    }

  private:
    int stamps_ = 0;
};

enum class Level { Info, Warning, Error };

struct Call {
    Level level;
    const char* text;
    bool fold;
    // Expected return value of the call; only lines below the threshold set it to false.
    bool result = true;
};

bool run(const Call& call) {
    switch (call.level) {
        case Level::Info:
            return LogInfo(call.text, call.fold);
        case Level::Warning:
            return LogWarning(call.text, call.fold);
        case Level::Error:
            return LogError(call.text, call.fold);
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// One scenario: the calls run in order under the given threshold, and bytes is the whole file
// expected afterwards. A threshold of 0 lets all three levels through.
struct FoldCase {
    const char* name;
    int32_t threshold;
    std::vector<Call> calls;
    const char* bytes;
};

}  // namespace

// The first line of a run is written at once and the repeats are held back until a different
// folding line arrives. That line first writes the count and the last repeat with its own stamp.
// The count leaves out the first and last line: three equal lines give 3 - 2 = 1, two give 0.
TEST_F(LogFile, FoldingWritesFirstLineCountAndLastLineOfARun) {
    constexpr bool fold = true;
    const std::vector<FoldCase> cases = {
        {"three equal, then another",
         0,
         {{Level::Info, "A", fold},
          {Level::Info, "A", fold},
          {Level::Info, "A", fold},
          {Level::Info, "B", fold}},
         "[10:00:00.001] - [Info] A\r\n"
         "    -- Repeated. Count: 1\r\n"
         "[10:00:00.003] - [Info] A\r\n"
         "[10:00:00.004] - [Info] B\r\n"},
        {"two equal, then another",
         0,
         {{Level::Warning, "A", fold}, {Level::Warning, "A", fold}, {Level::Warning, "B", fold}},
         "[10:00:00.001] - [Warn] A\r\n"
         "    -- Repeated. Count: 0\r\n"
         "[10:00:00.002] - [Warn] A\r\n"
         "[10:00:00.003] - [Warn] B\r\n"},
        {"a line without fold drops the pending count and ends the run",
         0,
         {{Level::Info, "A", fold},
          {Level::Info, "A", fold},
          {Level::Error, "C", !fold},
          {Level::Info, "A", fold}},
         "[10:00:00.001] - [Info] A\r\n"
         "[10:00:00.003] - [Err] C\r\n"
         "[10:00:00.004] - [Info] A\r\n"},
        {"a run still open at the end shows only its first line",
         0,
         {{Level::Info, "A", fold}, {Level::Info, "A", fold}, {Level::Info, "A", fold}},
         "[10:00:00.001] - [Info] A\r\n"},
        {"a line below the threshold neither writes nor touches the run",
         kLogLevelError,
         {{Level::Error, "A", fold},
          {Level::Error, "A", fold},
          {Level::Warning, "W", !fold, false},
          {Level::Info, "A", fold, false},
          {Level::Error, "B", fold}},
         "[10:00:00.001] - [Err] A\r\n"
         "    -- Repeated. Count: 0\r\n"
         "[10:00:00.002] - [Err] A\r\n"
         "[10:00:00.003] - [Err] B\r\n"},
        {"equal means same case and same level",
         0,
         {{Level::Info, "A", fold}, {Level::Info, "a", fold}, {Level::Warning, "a", fold}},
         "[10:00:00.001] - [Info] A\r\n"
         "[10:00:00.002] - [Info] a\r\n"
         "[10:00:00.003] - [Warn] a\r\n"},
        {"lines without fold are never folded",
         0,
         {{Level::Error, "A", !fold}, {Level::Error, "A", !fold}, {Level::Error, "A", fold}},
         "[10:00:00.001] - [Err] A\r\n"
         "[10:00:00.002] - [Err] A\r\n"
         "[10:00:00.003] - [Err] A\r\n"},
        {"text goes out as UTF-8 bytes",
         0,
         {{Level::Error, "Range 5 \xC2\xB5V, 2 M\xCE\xA9", !fold}},
         "[10:00:00.001] - [Err] Range 5 \xC2\xB5V, 2 M\xCE\xA9\r\n"},
    };
    for (const FoldCase& c : cases) {
        restart();
        LogLevelThreshold = c.threshold;
        // A repeat that is held back still returns true, although nothing reaches the file at that
        // moment.
        for (std::size_t i = 0; i < c.calls.size(); ++i)
            EXPECT_EQ(run(c.calls[i]), c.calls[i].result) << c.name << ", call " << i;
        EXPECT_EQ(fileBytes(), c.bytes) << c.name;
    }
}

// Pins the limit as inclusive: 14 is refused and 15 is written. Refused lines take no stamp, which
// is why the first written line has .001 after three refused calls. WriteLog itself adds no level
// tag.
TEST_F(LogFile, DefaultThresholdKeepsOnlyErrors) {
    EXPECT_EQ(LogLevelThreshold, 15);
    EXPECT_FALSE(LogInfo("i"));
    EXPECT_FALSE(LogWarning("w", true));
    EXPECT_FALSE(WriteLog("level 14", 14, false));
    EXPECT_TRUE(WriteLog("level 15", 15, false));
    EXPECT_TRUE(LogError("e"));
    EXPECT_EQ(fileBytes(), "[10:00:00.001] - level 15\r\n[10:00:00.002] - [Err] e\r\n");
}

TEST_F(LogFile, NothingIsWrittenOrCountedWithoutAnOpenLog) {
    CloseLogFile();
    EXPECT_FALSE(LogError("after close"));
    EXPECT_FALSE(LogError("after close", true));
    EXPECT_FALSE(LogError("after close", true));
    // The log opened by the fixture still exists with no bytes; a missing file would read "<0
    // logs>".
    EXPECT_EQ(fileBytes(), "");
}

TEST(Log, OpenFailsWhenTheLogFolderCannotBeMade) {
    fs::remove_all(logFolder());
    // A plain file with the folder's name makes creating the folder fail.
    writeFileBytes(testFolders().config + "Logs", "a file in the way");
    EXPECT_FALSE(OpenLogFile());
    EXPECT_FALSE(LogError("lost"));
    CloseLogFile();
    // Without this, later tests could not create the folder either.
    fs::remove(testFolders().config + "Logs");
}

// The name has a resolution of one second, so it is checked against the times just before and
// after opening, which also holds when the second changes in between. Names in this format sort as
// text in order of time.
TEST(Log, FileIsNamedAfterTheStartAndLinesCarryTheTime) {
    fs::remove_all(logFolder());
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(OpenLogFile());
    const auto after = std::chrono::system_clock::now();
    EXPECT_TRUE(LogError("boom"));
    CloseLogFile();

    const auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    auto localName = [](std::chrono::system_clock::time_point t) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
        std::tm local{};
        localtime_r(&seconds, &local);
        char name[32];
        std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S.log", &local);
        return std::string(name);
    };
    const std::string name = files.front().filename().string();
    EXPECT_GE(name, localName(before));
    EXPECT_LE(name, localName(after));
    // regex_match has to cover the whole content, so this also proves that there is exactly one
    // line.
    EXPECT_TRUE(std::regex_match(readFileBytes(files.front().string()),
                                 std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] - \[Err\] boom\r\n)")));
}

namespace {

// A negative age puts the file in the future. The file clock may have another epoch than the
// system clock, hence the conversion.
void setWriteTime(const std::string& path, std::chrono::system_clock::duration age) {
    const auto when = std::chrono::system_clock::now() - age;
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// Runs the purge with the local clock far from UTC, so that mixing local and file (UTC) times
// moves a 10-day log past the limit.
void purgeFarFromUtc() {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the text that getenv returned; afterwards the pointer
    // only tells whether TZ was set.
    const std::string restore = saved ? saved : "";
    // POSIX counts offsets west of UTC as positive, so -14 means 14 hours ahead. Mixing the clocks
    // would turn 10 days 12 hours into 11 days 2 hours.
    setenv("TZ", "XYZ-14", 1);
    tzset();
    PurgeOldLogs();
    if (saved)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace

// Age counts in whole days: 10 days 12 hours is 10 and stays, 11 days 1 hour is 11 and goes. Dates
// equally far in the future go too, while other extensions and folders stay.
TEST(Log, PurgeDeletesLogsMoreThanTenWholeDaysOld) {
    using namespace std::chrono_literals;
    using days = std::chrono::days;
    fs::remove_all(logFolder());
    fs::create_directories(logFolder() + "folder.log");
    struct Entry {
        const char* name;
        std::chrono::system_clock::duration age;
        bool kept;
    };
    const std::vector<Entry> entries = {
        {"fresh.log", 0s, true},
        {"ten-days-twelve-hours.log", days(10) + 12h, true},
        {"eleven-days.log", days(11) + 1h, false},
        {"a-year.log", days(365), false},
        {"eleven-days-ahead.log", -(days(11) + 1h), false},
        {"eleven-days.txt", days(11) + 1h, true},
        {"folder.log", days(30), true},
    };
    for (const Entry& e : entries) {
        // Skips folder.log, which was already made as a directory.
        if (!fs::exists(logFolder() + e.name))
            writeFileBytes(logFolder() + e.name, "[00:00:00.000] - x\r\n");
        // Comes after the writing, which would set the time to now again.
        setWriteTime(logFolder() + e.name, e.age);
    }
    purgeFarFromUtc();
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(logFolder() + e.name), e.kept) << e.name;
}

TEST(Log, PurgeWithoutALogFolderCreatesNone) {
    fs::remove_all(logFolder());
    PurgeOldLogs();
    EXPECT_FALSE(fs::exists(logFolder()));
}
