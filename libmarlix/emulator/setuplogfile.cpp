#include "emulator/setuplogfile.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace Marlix::Emulator {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
    std::replace_if(oneLine.begin(), oneLine.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return add("refused", "\"" + oneLine + "\"");
}

SetUpLogFile::SetUpLogFile(std::string path) : path_(std::move(path)) {
    if (std::FILE* file = std::fopen(path_.c_str(), "w"))
        std::fclose(file);
}

bool SetUpLogFile::append(const std::string& line) {
    const std::string text = line + "\n";
    const std::lock_guard lock(mutex_);
    const File file(std::fopen(path_.c_str(), "a"));
    return file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
}

}  // namespace Marlix::Emulator
