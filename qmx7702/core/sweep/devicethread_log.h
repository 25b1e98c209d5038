#pragma once
// Log lines of the device thread's steps.
#include <cstdio>
#include <string>

#include "core/base/log.h"

// "TDeviceThread.<step>() ---- start" now and "... ---- end" when the step is left.
class TStepLog {
  public:
    explicit TStepLog(const char* step) : step_(step) { LogInfo(line("start")); }
    ~TStepLog() { LogInfo(line("end")); }
    TStepLog(const TStepLog&) = delete;
    TStepLog& operator=(const TStepLog&) = delete;

  private:
    std::string line(const char* what) const {
        return std::string("TDeviceThread.") + step_ + "() ---- " + what;
    }
    const char* step_;
};

template <typename... Args>
std::string FormatLogText(const char* pattern, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}
