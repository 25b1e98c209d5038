#pragma once
// The one binary file of the program and the field primitives every serialiser chains.
//
// Saving: Assign, Rewrite, write the fields, Commit, Close. Rewrite writes to a temporary file
// beside the target and Commit renames it over the target, so a failed save leaves the previous
// file as it was:
//     const bool saved = DataFile.Rewrite() && WriteAnsiLine(...) && ... && DataFile.Commit();
//     DataFile.Close();
// Loading: Assign, Reset, read the fields, Close.
//
// Every primitive acts at the file's current position, returns false on any input or output
// error (a read past the end included) and never throws. Numbers are little-endian.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TDataFile {
  public:
    TDataFile() = default;
    ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    void Assign(const std::string& path);
    const std::string& Path() const { return path_; }

    // Creates the temporary file for writing. Fails when the target exists without any write
    // permission bit (a read-only file is never replaced).
    bool Rewrite();
    // Opens the assigned file for reading.
    bool Reset();
    // Replaces the target with the written file; false (and nothing replaced) when a write
    // failed or the file cannot be completed.
    bool Commit();
    // Ends the session; an uncommitted temporary file is removed.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Whether a read has run into the end of the file.
    bool AtEnd() const;

    bool WriteBytes(const void* data, std::size_t count);
    bool ReadBytes(void* data, std::size_t count);

  private:
    std::string path_;
    std::string tempPath_;  // non-empty while a write session is open
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
};

extern TDataFile DataFile;

bool WriteByte(std::uint8_t value);
bool ReadByte(std::uint8_t& value);
bool WriteWord(std::uint16_t value);
bool ReadWord(std::uint16_t& value);
bool WriteDouble(double value);  // writes the bits as they are, NaN payloads included
bool ReadDouble(double& value);
// Copies the 8 bytes into the double without a floating-point load, so that every bit pattern
// survives (the measurement date relies on it). ReadDouble gives the same result in C++.
bool ReadDoubleBits(double& value);

// Lines end with CR LF. A CR or LF inside the text would split the record when read back, so
// the writers put a blank in its place. Reading drops every CR and stops after LF; at the end
// of the file it returns false with what was read so far.
// Ansi lines are Windows-1252 (a character it cannot hold is written as "?"); wide lines UTF-16LE.
bool WriteAnsiLine(const std::string& text);
bool ReadAnsiLine(std::string& text);
bool WriteWideLine(const std::string& text);
bool ReadWideLine(std::string& text);

// A word with the line count, then each line as a wide line. More than 65535 lines cannot be
// counted in the word: such a list is refused (false) rather than stored cut short.
bool WriteStringList(const std::vector<std::string>& lines);
// Clears the list and appends every line read completely; false at the first failure.
bool ReadStringList(std::vector<std::string>& lines);
