/*
 * Writes set-ups to a text file, one line each, as key=value fields parted by spaces after a
 * leading time. SetUpLine builds the text, so 1.5 seconds begins it as t_s=1.500000, and
 * SetUpLogFile appends it under a mutex so that lines from several threads do not mix.
 */
#include "emulator/setuplogfile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Marlix::Emulator {
namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

SetUpLine::SetUpLine(double seconds) : text_("t_s=" + fixed(seconds, 6)) {}

SetUpLine& SetUpLine::add(std::string_view key, std::string_view value) {
    text_.append(" ").append(key).append("=").append(value);
    return *this;
}

SetUpLine& SetUpLine::add(std::string_view key, double value, int decimals) {
    return add(key, fixed(value, decimals));
}

SetUpLine& SetUpLine::refused(std::string_view reason) {
    if (reason.empty())
        return *this;
    std::string oneLine(reason);
    // A line break inside the reason would split the record in two.
    std::replace_if(oneLine.begin(), oneLine.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return add("refused", "\"" + oneLine + "\"");
}

SetUpLogFile::SetUpLogFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "w")) {}

SetUpLogFile::~SetUpLogFile() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool SetUpLogFile::append(const std::string& line) {
    const std::string text = line + "\n";
    const std::lock_guard lock(mutex_);
    // Tries again when the file could not be opened before, appending so that existing content
    // stays.
    if (file_ == nullptr)
        file_ = std::fopen(path_.c_str(), "a");
    // True only when the whole line was written and flushed out of the stdio buffer.
    return file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
           std::fflush(file_) == 0;
}

}  // namespace Marlix::Emulator
