#pragma once
// File helpers for the layers above; the instrument paths do not use them.
#include <cstdint>
#include <string>

namespace Marlix::Common {

enum FileFormat : std::uint32_t {
    fileFormatRaw = 0,
    // Data records (type 0) are stored at their 16-bit address; other records and the
    // checksums are not examined.
    fileFormatIntelHex = 1,
};

// Throws std::runtime_error "stat() failed: <reason>", also for a size beyond 32 bits.
std::uint32_t fileSize(const std::string& path);

// Never throws. Raw: reads min(capacity, file size) bytes. Intel HEX: false, with nothing
// written, when a line is not a record; a data record that would pass the capacity or whose
// data are not hexadecimal is skipped and makes the result false.
bool readFile(const std::string& path, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t format);

// Creates the folder with every missing parent ("/" separates). An existing folder is success.
bool createDirectoryPath(const std::string& path);

}  // namespace Marlix::Common
