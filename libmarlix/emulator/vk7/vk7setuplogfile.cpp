#include "emulator/vk7/vk7setuplogfile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Marlix::Emulator {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

template <class Each>
std::string perChannel(const Vk7SetUpReading& reading, Each each) {
    return each(reading.channels[0]) + "," + each(reading.channels[1]);
}

}  // namespace

Vk7SetUpLogFile::Vk7SetUpLogFile(std::string path) : path_(std::move(path)) {
    if (std::FILE* file = std::fopen(path_.c_str(), "w"))
        std::fclose(file);
}

bool Vk7SetUpLogFile::append(const EmulatedVk7::SetUpLogEntry& entry) {
    const std::string line = lineOf(entry) + "\n";
    const std::lock_guard lock(mutex_);
    const File file(std::fopen(path_.c_str(), "a"));
    return file && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
}

std::string Vk7SetUpLogFile::lineOf(const EmulatedVk7::SetUpLogEntry& entry) {
    std::string line = formatted("t_s=%.6f", entry.time);
    if (entry.generatorHertz)
        line += formatted(" gen_hz=%.6f", *entry.generatorHertz);
    line += std::string(" accepted=") + (entry.accepted ? "1" : "0");
    if (const auto& r = entry.reading) {
        const Measurement& m = r->measurement;
        line += " bits=" + std::to_string(r->resolutionBits) + " clock_mode=" + std::to_string(r->clockMode) +
                formatted(" sample_hz=%.12f", m.sampleFrequency) + " record=" + std::to_string(m.recordLength) +
                " pre=" + std::to_string(m.preSamples) + " segments=" + std::to_string(r->segments) +
                " channels=" + perChannel(*r, [](const Vk7ChannelReading& c) { return std::string(c.enabled ? "1" : "0"); }) +
                " ranges=" + perChannel(*r, [](const Vk7ChannelReading& c) {
                    return c.frontEnd.voltsRange ? std::to_string(*c.frontEnd.voltsRange) : std::string("-");
                });
    }
    if (!entry.refusal.empty()) {
        std::string refusal = entry.refusal;
        std::replace_if(refusal.begin(), refusal.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        line += " refused=\"" + refusal + "\"";
    }
    return line;
}

}  // namespace Marlix::Emulator
