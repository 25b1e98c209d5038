#pragma once
// An emulated instrument's log of set-up readings as a text file that a scenario names: one line
// per set-up packet, appended as the packet comes, so that a run through the library can be checked
// afterwards. A line is fields "key=value" apart by spaces, the emulated time first and the reason
// of a refusal, quoted, last; which fields lie between is the model's.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace Marlix::Emulator {

class SetUpLine {
  public:
    explicit SetUpLine(double seconds);

    SetUpLine& add(std::string_view key, std::string_view value);
    SetUpLine& add(std::string_view key, double value, int decimals);
    // Nothing for no reason; a reason's line breaks become spaces, keeping one line per packet.
    SetUpLine& refused(std::string_view reason);
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

class SetUpLogFile {
  public:
    // The file starts empty: one instrument's life per file. It stays open, as a set-up waits for
    // its line and opening the file per line would cost every set-up tens of microseconds.
    explicit SetUpLogFile(std::string path);
    ~SetUpLogFile();
    SetUpLogFile(const SetUpLogFile&) = delete;
    SetUpLogFile& operator=(const SetUpLogFile&) = delete;

    // Flushed at once, so that a reader sees whole lines while the instrument lives. False when
    // the line could not be written.
    bool append(const std::string& line);

  private:
    const std::string path_;
    std::mutex mutex_;  // one line at a time
    std::FILE* file_ = nullptr;  // null while it could not be opened: each line tries again
};

}  // namespace Marlix::Emulator
