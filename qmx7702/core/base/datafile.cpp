/*
 * Reads and writes binary records through one shared file object. A write session fills a
 * temporary file that a commit renames over the target, while a read session opens the target
 * itself. A non-empty temporary path marks a write session, so writes are refused while reading
 * and reads while writing. The free functions build numbers, text lines and lists from the
 * object's byte calls, so they all advance the same position and have to be called in the order of
 * the file's fields.
 */
#include "core/base/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/base/atomicfile.h"
#include "core/base/textcodec.h"

TDataFile DataFile;

TDataFile::~TDataFile() {
    Close();
}

// Any open session ends first, so fields written but not committed are dropped.
void TDataFile::Assign(const std::string& path) {
    Close();
    path_ = path;
}

bool TDataFile::Rewrite() {
    Close();
    if (path_.empty())
        return false;
    struct stat target {};
    const bool exists = ::stat(path_.c_str(), &target) == 0;
    if (exists && (S_ISDIR(target.st_mode) || (target.st_mode & 0222) == 0))
        return false;

    std::string tempPath;
    const int fd = CreateTemporaryBeside(path_, tempPath);
    if (fd < 0)
        return false;
    // The replacement keeps the permissions of the file it replaces.
    if (exists)
        ::fchmod(fd, target.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor belongs to this function; afterwards fclose closes it
    // along with the stream.
    if (!file_) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return false;
    }
    tempPath_ = tempPath;
    writeFailed_ = false;
    return true;
}

bool TDataFile::Reset() {
    Close();
    if (path_.empty())
        return false;
    file_ = std::fopen(path_.c_str(), "rb");
    return file_ != nullptr;
}

bool TDataFile::Commit() {
    if (!file_ || tempPath_.empty())
        return false;
    // fflush hands the buffered bytes to the system and fsync then puts them on the disk; the
    // other way round, the buffered rest would be missed.
    bool ok = !writeFailed_ && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    // fclose stands first so that the stream is closed even when an earlier step failed.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    ok = ok && std::rename(tempPath_.c_str(), path_.c_str()) == 0;
    if (!ok)
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    return ok;
}

// After a commit, or when called twice, it finds both members cleared and removes nothing.
void TDataFile::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool TDataFile::WriteBytes(const void* data, std::size_t count) {
    if (!file_ || tempPath_.empty())
        return false;
    // A failure sticks: after one short write every later write and the commit fail too, even if
    // the caller ignored the first result.
    if (count > 0 && std::fwrite(data, 1, count, file_) != count)
        writeFailed_ = true;
    return !writeFailed_;
}

// A file read exactly to its last byte still gives false; the next read attempt sets the mark.
bool TDataFile::AtEnd() const {
    return file_ && std::feof(file_) != 0;
}

bool TDataFile::ReadBytes(void* data, std::size_t count) {
    if (!file_ || !tempPath_.empty())
        return false;
    // After a short read the position has moved and data may be partly filled.
    return std::fread(data, 1, count, file_) == count;
}

namespace {

template <std::size_t N>
bool writeLittleEndian(std::uint64_t value) {
    // Shifting makes the byte order independent of the machine: 0x1234 in two bytes is written as
    // 34 12.
    std::array<std::uint8_t, N> bytes;
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return DataFile.WriteBytes(bytes.data(), N);
}

template <std::size_t N>
bool readLittleEndian(std::uint64_t& value) {
    std::array<std::uint8_t, N> bytes;
    // On a short read value keeps what it held.
    if (!DataFile.ReadBytes(bytes.data(), N))
        return false;
    value = 0;
    for (std::size_t i = 0; i < N; ++i)
        value |= std::uint64_t{bytes[i]} << (8 * i);
    return true;
}

std::string withoutLineBreaks(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

bool WriteByte(std::uint8_t value) {
    return DataFile.WriteBytes(&value, 1);
}

bool ReadByte(std::uint8_t& value) {
    return DataFile.ReadBytes(&value, 1);
}

bool WriteWord(std::uint16_t value) {
    return writeLittleEndian<2>(value);
}

bool ReadWord(std::uint16_t& value) {
    std::uint64_t raw = 0;
    if (!readLittleEndian<2>(raw))
        return false;
    value = static_cast<std::uint16_t>(raw);
    return true;
}

bool WriteDouble(double value) {
    return writeLittleEndian<8>(std::bit_cast<std::uint64_t>(value));
}

bool ReadDouble(double& value) {
    return ReadDoubleBits(value);
}

bool ReadDoubleBits(double& value) {
    std::uint64_t raw = 0;
    if (!readLittleEndian<8>(raw))
        return false;
    value = std::bit_cast<double>(raw);
    return true;
}

bool WriteAnsiLine(const std::string& text) {
    // Breaks inside the text are replaced before the real line end is added, so the record holds
    // just one LF.
    const std::string bytes = Utf8ToWindows1252(withoutLineBreaks(text)) + "\r\n";
    return DataFile.WriteBytes(bytes.data(), bytes.size());
}

bool ReadAnsiLine(std::string& text) {
    std::string bytes;
    std::uint8_t byte = 0;
    bool complete = false;
    while (!complete && ReadByte(byte)) {
        if (byte == 10)
            complete = true;
        else if (byte != 13)
            bytes += static_cast<char>(byte);
    }
    // The text is set even when the file ended before an LF, so an unfinished last line comes back
    // together with false.
    text = Windows1252ToUtf8(bytes);
    return complete;
}

bool WriteWideLine(const std::string& text) {
    const std::u16string units = Utf8ToUtf16(withoutLineBreaks(text)) + u"\r\n";
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return DataFile.WriteBytes(bytes.data(), bytes.size());
}

bool ReadWideLine(std::string& text) {
    std::u16string units;
    std::uint16_t unit = 0;
    bool complete = false;
    // Whole units are compared, not bytes: the character U+010A is stored as 0A 01, and a
    // byte-wise search would end the line there.
    while (!complete && ReadWord(unit)) {
        if (unit == 10)
            complete = true;
        else if (unit != 13)
            units += static_cast<char16_t>(unit);
    }
    text = Utf16ToUtf8(units);
    return complete;
}

bool WriteStringList(const std::vector<std::string>& lines) {
    if (lines.size() > 0xFFFF)
        return false;
    if (!WriteWord(static_cast<std::uint16_t>(lines.size())))
        return false;
    // Stops at the first line that fails. The count already written is then too high, but the
    // failed write also blocks the commit.
    return std::all_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return WriteWideLine(line); });
}

bool ReadStringList(std::vector<std::string>& lines) {
    lines.clear();
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return false;
    // The index has the count's type; even at 65535 it reaches the count before it could wrap.
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string line;
        if (!ReadWideLine(line))
            return false;
        lines.push_back(std::move(line));
    }
    return true;
}
