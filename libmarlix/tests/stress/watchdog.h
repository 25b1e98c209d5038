#pragma once
// Watches the library calls of a stress run from a thread of its own: a call that has not returned
// within the hang limit has the run's report printed and ends the process, as nothing else could.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace stress {

class CallWatchdog {
  public:
    // onHang runs on the watchdog's thread with the call's name; the process then exits with 3.
    CallWatchdog(std::chrono::milliseconds hangLimit, std::function<void(const std::string&)> onHang);
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

    void begin(const char* call);
    void end();

  private:
    void watch();

    const std::chrono::milliseconds hangLimit_;
    const std::function<void(const std::string&)> onHang_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string call_;
    std::chrono::steady_clock::time_point since_;
    bool inCall_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace stress
