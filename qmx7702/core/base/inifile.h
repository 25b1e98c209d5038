#pragma once
// The program's ini files (settings, sweep defaults, language files), held in memory with the
// rules of Windows profile files: section and key names compare case-insensitively (ASCII),
// names and values are trimmed, and a missing key reads as the caller's default.
//
// Reading accepts UTF-8 with or without a byte-order mark, UTF-16 (either byte order) with one,
// and takes text without a mark that is not UTF-8 as Windows-1252, so files from Windows
// installations read as they are; UpdateFile writes UTF-8 without a mark, CR LF line ends.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIniFile {
  public:
    // Reads the file now. A missing file is an empty one; a file that cannot be read or decoded
    // whole (text not valid in the encoding its mark names, a NUL character) reads as empty too,
    // and UpdateFile then refuses to overwrite it.
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal, optional sign, within 32 bits; anything else gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // "." or "," as decimal separator, exponent allowed; text that is not a finite number gives
    // the default.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;
    // An integer; non-zero is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // False, and nothing changed, when a text holds a line break, a NUL or malformed UTF-8: one
    // ini line cannot carry it.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // "." and up to 15 significant digits.
    bool WriteFloat(const std::string& section, const std::string& key, double value);
    // "1" or "0".
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // A section exists once its header is in the file, even with no keys under it.
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Key names in file order; empty for a missing section.
    std::vector<std::string> ReadSection(const std::string& section) const;
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // Writes everything to a temporary file beside the target and renames it over the target, so
    // a failure leaves the old file as it was. On failure returns false and, when asked, the reason.
    bool UpdateFile(std::string* reason = nullptr) const;

  private:
    struct Data;
    std::string fileName_;
    std::string loadError_;
    std::unique_ptr<Data> data_;
};
