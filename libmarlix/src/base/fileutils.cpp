/*
 * Reads files into buffers supplied by the caller, either byte for byte or decoded from Intel HEX
 * text, and creates folders. readFile picks the reader by format and turns exceptions from below
 * into false, so the helpers may throw. The HEX path loads the lines, parses every header and only
 * then stores data, which keeps the buffer untouched when a line is malformed.
 */
#include "base/fileutils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace Marlix::Common {

namespace {

struct FileCloser {
    // unique_ptr calls this only for a non-null handle, so a failed fopen needs no check here.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

bool readRaw(const std::string& path, std::uint8_t* buffer, std::uint32_t capacity) {
    const std::uint32_t size = fileSize(path);
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return false;
    }
    const std::uint32_t wanted = std::min(capacity, size);
    // A short read, for instance because the file shrank after its size was taken, is a failure,
    // though part of the buffer may already be overwritten.
    return std::fread(buffer, 1, wanted, file.get()) == wanted;
}

constexpr std::size_t kMaxHexLine = 1024;

std::optional<std::vector<std::string>> readLines(const std::string& path) {
    const FilePtr file(std::fopen(path.c_str(), "r"));
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        content.append(chunk, got);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline adds no empty line, but an empty line in between is kept and later fails as
    // a record.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Exactly text.size() hexadecimal digits, nothing else.
std::optional<std::uint32_t> hexValue(std::string_view text) {
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // The callers pass at most four digits; more than eight would overflow the value.
        value = value * 16 + digit;
    }
    return value;
}

// data is a view into the parsed line, so the lines must outlive their records.
struct HexRecord {
    std::uint32_t count;
    std::uint32_t address;
    std::uint32_t type;
    std::string_view data;  // the text after the 9-character header
};

constexpr std::size_t kHexHeaderLength = 9;

// For ":02001000ABCD76" the count is 2, the address 0x0010 and the type 0; data is "ABCD76", with
// the checksum digits still at its end.
std::optional<HexRecord> parseHexHeader(std::string_view line) {
    if (line.size() < kHexHeaderLength || line.size() > kMaxHexLine || line[0] != ':') {
        return std::nullopt;
    }
    const auto count = hexValue(line.substr(1, 2));
    const auto address = hexValue(line.substr(3, 4));
    const auto type = hexValue(line.substr(7, 2));
    if (!count || !address || !type) {
        return std::nullopt;
    }
    return HexRecord{*count, *address, *type, line.substr(kHexHeaderLength)};
}

// Writes nothing of a record it refuses.
bool storeDataRecord(const HexRecord& record, std::uint8_t* buffer, std::uint32_t capacity) {
    if (std::uint64_t{record.address} + record.count > capacity || record.data.size() < 2 * record.count) {
        return false;
    }
    // The count comes from two hexadecimal digits, so 255 is its maximum. Decoding here first
    // keeps a bad digit from leaving half a record in the buffer.
    std::uint8_t bytes[255];
    for (std::uint32_t i = 0; i < record.count; ++i) {
        const auto value = hexValue(record.data.substr(2 * i, 2));
        if (!value) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(*value);
    }
    std::copy(bytes, bytes + record.count, buffer + record.address);
    return true;
}

bool readIntelHex(const std::string& path, std::uint8_t* buffer, std::uint32_t capacity) {
    const auto lines = readLines(path);
    if (!lines) {
        return false;
    }
    std::vector<HexRecord> records;
    records.reserve(lines->size());
    for (const std::string& line : *lines) {
        const auto record = parseHexHeader(line);
        if (!record) {
            return false;
        }
        records.push_back(*record);
    }
    bool complete = true;
    for (const HexRecord& record : records) {
        // A refused record does not end the loop, so the buffer can hold the later ones even when
        // the result is false.
        if (record.type == 0 && record.count > 0 && !storeDataRecord(record, buffer, capacity)) {
            complete = false;
        }
    }
    return complete;
}

}  // namespace

std::uint32_t fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("stat() failed: " + errorText(errno));
    }
    if (static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) {
        // stat() itself succeeded here, so errno says nothing useful and the error code is given
        // explicitly.
        throw std::runtime_error("stat() failed: " + errorText(EOVERFLOW));
    }
    return static_cast<std::uint32_t>(info.st_size);
}

bool readFile(const std::string& path, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t format) {
    if (buffer == nullptr) {
        return false;
    }
    try {
        switch (format) {
            case fileFormatRaw:
                return readRaw(path, buffer, capacity);
            case fileFormatIntelHex:
                return readIntelHex(path, buffer, capacity);
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
}

bool createDirectoryPath(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories also returns false for a folder that already exists, so the path itself
    // is asked. This also rejects a regular file of that name.
    return std::filesystem::is_directory(path, error);
}

}  // namespace Marlix::Common
