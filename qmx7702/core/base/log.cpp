/*
 * Writes stamped lines to one log file shared by all callers. The level helpers prefix a tag and
 * hand over to WriteLog, which drops levels below the threshold, then takes the lock, stamps the
 * text and writes it. With folding, consecutive equal texts are only counted, and the count is
 * written when a different folded text arrives. OpenLogFile must have succeeded before a line can
 * reach the disk.
 */
#include "core/base/log.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/datestamps.h"
#include "core/base/folderentries.h"
#include "core/base/folders.h"

std::atomic<int32_t> LogLevelThreshold{kLogLevelError};

namespace {

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    // The last line written with fold; none after a line without it.
    std::optional<std::string> lastLogText;
    // Repeats of lastLogText counted but not yet written; the first, written occurrence is not
    // included.
    uint32_t repeatCount = 0;
    std::string lastRepeatStamp;
    std::function<std::string()> stampSource;
};

LogState& logState() {
    // Built on first use, so logging works even from another file's static initialisation.
    static LogState state;
    return state;
}

// Called with the state locked.
bool writeBytes(LogState& log, std::string_view bytes) {
    if (!log.file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), log.file) == bytes.size();
    // Flushed after each write, so a line has left the program's buffer before a later crash; the
    // flush runs even after a short write.
    return std::fflush(log.file) == 0 && written;
}

std::string logLine(const std::string& stamp, const std::string& text) {
    return "[" + stamp + "] - " + text + "\r\n";
}

std::string repeatLine(uint32_t between) {
    return "    -- Repeated. Count: " + std::to_string(between) + "\r\n";
}

// Called with the state locked.
bool writeFolded(LogState& log, const std::string& stamp, const std::string& text) {
    if (log.lastLogText == text) {
        ++log.repeatCount;
        log.lastRepeatStamp = stamp;
        // Counts as success although the line is only remembered.
        return true;
    }
    if (log.repeatCount > 0) {
        // The last repeat is written in full with its own stamp, hence the minus one: a text
        // logged four times gives its first line, "Count: 2" and its last line.
        if (!writeBytes(log,
                        repeatLine(log.repeatCount - 1) + logLine(log.lastRepeatStamp, *log.lastLogText)))
            return false;
        log.repeatCount = 0;
    }
    if (!writeBytes(log, logLine(stamp, text)))
        return false;
    log.lastLogText = text;
    return true;
}

}  // namespace

bool OpenLogFile() {
    auto& log = logState();
    const std::lock_guard lock(log.mutex);
    if (log.file)
        std::fclose(log.file);
    // Binary mode keeps the CR LF ends as written; an existing file of the same name is emptied.
    log.file = std::fopen((GetLogFolder(true) + LogFileStamp() + ".log").c_str(), "wb");
    // Otherwise the first line of the new file could be folded into one that stands in the
    // previous file.
    log.lastLogText.reset();
    log.repeatCount = 0;
    return log.file != nullptr;
}

void CloseLogFile() {
    auto& log = logState();
    const std::lock_guard lock(log.mutex);
    if (log.file)
        std::fclose(log.file);
    log.file = nullptr;
}

bool WriteLog(const std::string& text, int32_t level, bool fold) {
    if (level < LogLevelThreshold)
        return false;
    auto& log = logState();
    // The lock is not recursive and is held while stampSource runs, so a stamp source must not
    // log.
    const std::lock_guard lock(log.mutex);
    // Stamped under the lock so that lines from both threads stay in time order.
    const std::string stamp = log.stampSource ? log.stampSource() : LogLineStamp();
    if (fold)
        return writeFolded(log, stamp, text);
    if (!writeBytes(log, logLine(stamp, text)))
        return false;
    log.lastLogText.reset();
    log.repeatCount = 0;
    return true;
}

bool LogInfo(const std::string& text, bool fold) {
    // The tag is part of the compared text, so equal words at different levels do not fold.
    return WriteLog("[Info] " + text, kLogLevelInfo, fold);
}
bool LogWarning(const std::string& text, bool fold) {
    return WriteLog("[Warn] " + text, kLogLevelWarning, fold);
}
bool LogError(const std::string& text, bool fold) {
    return WriteLog("[Err] " + text, kLogLevelError, fold);
}

void PurgeOldLogs() {
    const std::string folder = GetLogFolder(false);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    std::vector<std::string> names;
    ListDirectory(names, folder, "*.log", faAnyFile & ~faDirectory);
    // Ages are in days, cut to whole ones: 10.9 counts as 10 and stays, 11.0 goes. The absolute
    // value treats files dated ahead alike.
    const TDateTime now = NowUtc();
    for (const std::string& name : names) {
        const std::string path = folder + name;
        // A log that cannot be deleted stays until a later start.
        if (std::trunc(std::fabs(now - GetFileWriteTime(path))) > 10)
            ::unlink(path.c_str());
    }
}

void SetLogLineStampSource(std::function<std::string()> source) {
    auto& log = logState();
    const std::lock_guard lock(log.mutex);
    // An empty function brings back LogLineStamp.
    log.stampSource = std::move(source);
}
