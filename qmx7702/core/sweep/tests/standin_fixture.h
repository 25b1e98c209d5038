#pragma once
// The stand-in instrument library as the program's "libmarlix.so" in the test's program folder.
// The test holds a handle of its own, so the stand-in stays loaded (and its record readable) across
// the binding's loads and unloads; its script and record start fresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/sweep/libmarlix.h"
#include "core/sweep/tests/standin/standin_control.h"
#include "core/tests/support/temp_dir.h"

class StandInLibrary {
  public:
    explicit StandInLibrary(const std::string& built = QMX_STANDIN_LIBRARY)
        : file_(InstrumentLibraryFileName("libmarlix")) {
        std::filesystem::copy_file(built, file_, std::filesystem::copy_options::overwrite_existing);
        handle_ = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << ::dlerror();
        if (!handle_)
            return;
        const auto control = reinterpret_cast<TStandInState* (*)()>(::dlsym(handle_, "StandInControl"));
        state_ = control();
        const std::lock_guard lock(state_->Mutex);
        state_->Script = {};
        state_->Record = {};
    }
    ~StandInLibrary() {
        UnloadInstrumentLibrary();
        if (handle_)
            ::dlclose(handle_);
        std::filesystem::remove(file_);
    }
    StandInLibrary(const StandInLibrary&) = delete;
    StandInLibrary& operator=(const StandInLibrary&) = delete;

    // Changes the script under the stand-in's lock.
    template <typename Change>
    void script(Change change) {
        const std::lock_guard lock(state_->Mutex);
        change(state_->Script);
    }
    void answer(const std::string& function, std::int32_t status, std::optional<double> value = {}) {
        script([&](TStandInScript& s) { s.Answers[function] = {status, value}; });
    }
    TStandInRecord record() {
        const std::lock_guard lock(state_->Mutex);
        return state_->Record;
    }
    void unplug(std::size_t entry) { state_->Unplug(entry); }

  private:
    std::string file_;
    void* handle_ = nullptr;
    TStandInState* state_ = nullptr;
};

// The log of this test process at a threshold, its lines without their time stamps.
class CapturedLog {
  public:
    explicit CapturedLog(std::int32_t threshold = kLogLevelInfo) {
        LogLevelThreshold = threshold;
        EXPECT_TRUE(OpenLogFile());
    }
    ~CapturedLog() {
        CloseLogFile();
        LogLevelThreshold = kLogLevelError;
        std::filesystem::remove_all(GetLogFolder(false));
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(GetLogFolder(false))) {
            const std::string bytes = readFileBytes(entry.path().string());
            for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
                const std::string line = bytes.substr(at, end - at);
                const std::size_t text = line.find("] - ");
                found.push_back(text == std::string::npos ? line : line.substr(text + 4));
            }
        }
        return found;
    }
    bool has(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
};
