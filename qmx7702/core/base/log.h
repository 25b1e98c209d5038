#pragma once
// The program's log: one file per run in the configuration folder's "Logs/", named after the
// start time, lines "[hh:nn:ss.zzz] - text" ending CR LF. Written from the device thread and the
// user-interface thread alike.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Lines below this level are not written. Set from the command line ("/log").
extern std::atomic<int32_t> LogLevelThreshold;

constexpr int32_t kLogLevelInfo = 5;
constexpr int32_t kLogLevelWarning = 10;
constexpr int32_t kLogLevelError = 15;

// Creates (or truncates) the log file of this run; true when it was created.
bool OpenLogFile();
void CloseLogFile();

// With fold, a run of equal lines is written as its first line, "    -- Repeated. Count: n"
// for the lines between, and its last line; the last two only once the next different folded
// line arrives. A line without fold drops a pending count. True when the line was written or
// counted; false below the threshold, with no log open, or on an output error.
bool WriteLog(const std::string& text, int32_t level, bool fold);
bool LogInfo(const std::string& text, bool fold = false);
bool LogWarning(const std::string& text, bool fold = false);
bool LogError(const std::string& text, bool fold = false);

// Deletes the logs last written more than 10 whole days ago. Creates no folder.
void PurgeOldLogs();

// Tests replace the time stamp of log lines to compare exact bytes; an empty function restores
// the clock.
void SetLogLineStampSource(std::function<std::string()> source);
