#include "core/base/inifile.h"

// Only the narrow, UTF-8 stored form is used; the wide converters are not needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/base/numbertext.h"
#include "core/base/textcodec.h"

struct TIniFile::Data {
    CSimpleIniA ini{/*utf8*/ true, /*multiKey*/ false, /*multiLine*/ false};
    // The parser takes the comment lines on top of the text as the file's comment and gives no
    // access to it; whether there is one is known only from the text it read.
    bool fileComment = false;
};

namespace {

std::string errnoText() {
    return std::generic_category().message(errno);
}

// One ini line carries it, and the next read gives it back.
bool fitsOnALine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos && IsValidUtf8(text);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// A missing file reads as empty; anything else that stops the read is an error.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        error = errnoText();
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText();
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errnoText();
            break;
        }
    }
    close(fd);
    return error.empty();
}

// UTF-16 bytes after their byte-order mark, either byte order.
bool decodeUtf16(std::string_view bytes, bool bigEndian, std::string& text, std::string& error) {
    if (bytes.size() % 2 != 0) {
        error = "not UTF-16 text: odd number of bytes";
        return false;
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<uint8_t>(bytes[2 * i]);
        const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (first | second << 8));
    }
    if (!IsValidUtf16(units)) {
        error = "not UTF-16 text: an unpaired surrogate";
        return false;
    }
    text = Utf16ToUtf8(units);
    return true;
}

// Leaves UTF-8 text without its mark and turns UTF-16 (recognised by its mark) into UTF-8. Text
// without a mark that is not UTF-8 is Windows-1252, as files edited on older installations are.
// Text not valid in the encoding its mark names, or that holds a NUL (where the parser would
// stop, as in UTF-16 without a mark), is refused: what we could not read whole we must never
// write back.
bool decodeToUtf8(std::string& text, std::string& error) {
    constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
    constexpr std::string_view utf16LeMark = "\xFF\xFE";
    constexpr std::string_view utf16BeMark = "\xFE\xFF";
    if (text.starts_with(utf16LeMark) || text.starts_with(utf16BeMark)) {
        const std::string bytes = text.substr(2);
        if (!decodeUtf16(bytes, text.starts_with(utf16BeMark), text, error))
            return false;
    } else {
        const bool marked = text.starts_with(utf8Mark);
        if (marked)
            text.erase(0, utf8Mark.size());
        if (!IsValidUtf8(text)) {
            if (marked) {
                error = "not UTF-8 text";
                return false;
            }
            text = Windows1252ToUtf8(text);
        }
    }
    if (text.find('\0') != std::string::npos) {
        error = "the text holds a NUL character";
        return false;
    }
    return true;
}

// The parser takes a section header up to its "]" even across lines; such a name would be written
// back with the line break inside and the file would change on every rewrite.
bool holdsLineBreakInName(const CSimpleIniA& ini) {
    const auto broken = [](const char* name) { return std::strpbrk(name, "\r\n") != nullptr; };
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        if (broken(section.pItem))
            return true;
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys)
            if (broken(key.pItem))
                return true;
    }
    return false;
}

// Whether SimpleIni takes a file comment from the text: it skips a UTF-8 mark of its own.
bool startsWithFileComment(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text.starts_with(';') || text.starts_with('#');
}

// The comment of an unnamed section without keys: SimpleIni writes it but no header under it, so
// the next load gives it to whatever follows, or drops it at the end of the file. It joins the
// file's comment instead, the one place it reads back from; blank lines would end the file's
// comment there, so they go. SimpleIni writes the unnamed section first, after the file's comment
// and two blank lines; `text` has LF line ends.
std::string withUnnamedSectionCommentOnTop(std::string text, const CSimpleIniA& ini, bool fileComment) {
    if (ini.GetSectionSize("") != 0)
        return text;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    const auto unnamed = std::find_if(sections.begin(), sections.end(),
                                      [](const CSimpleIniA::Entry& section) { return *section.pItem == '\0'; });
    if (unnamed == sections.end() || !unnamed->pComment)
        return text;
    const std::string comment = std::string(unnamed->pComment) + "\n";
    std::size_t commentAt = 0;
    if (fileComment) {
        // The file's comment is comment lines, none of them empty: the first blank line ends it.
        const std::size_t gap = text.find("\n\n\n");
        if (gap == std::string::npos)
            return text;
        commentAt = gap + 3;
    }
    if (text.compare(commentAt, comment.size(), comment) != 0)
        return text;
    std::string joined = text.substr(0, fileComment ? commentAt - 2 : 0);
    std::size_t start = 0;
    while (start < comment.size()) {
        const std::size_t end = comment.find('\n', start);
        if (end > start)
            joined.append(comment, start, end - start + 1);
        start = end + 1;
    }
    return joined + text.substr(commentAt + comment.size());
}

// SimpleIni ends lines with LF and leaves two blank lines between sections; our files have CR LF
// and never more than one blank line in a row. An empty unnamed section writes nothing but blank
// lines, which no load gives back: none is kept at either end.
std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (const char c : text) {
        if (c != '\n') {
            out += c;
        } else if (!out.empty() && !out.ends_with("\r\n\r\n")) {
            out += "\r\n";
        }
    }
    if (out.ends_with("\r\n\r\n"))
        out.resize(out.size() - 2);
    return out;
}

// SimpleIni writes the file's own comment with a blank line under it, and the comment of a section
// or key right above that section or key. Whether the comment lines on top of a written text (CR LF
// line ends) stand right above a line.
bool topCommentStandsAboveALine(std::string_view text) {
    std::size_t at = 0;
    while (text.substr(at).starts_with(';') || text.substr(at).starts_with('#')) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos)
            return false;
        at = end + 2;
    }
    return at > 0 && at < text.size() && !text.substr(at).starts_with("\r\n");
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The replaced file keeps its permissions; a new one gets rw-r--r--.
mode_t modeForReplacing(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)), data_(std::make_unique<Data>()) {
    data_->ini.SetSpaces(false);
    std::string text;
    if (!readWholeFile(fileName_, text, loadError_) || !decodeToUtf8(text, loadError_))
        return;
    data_->fileComment = startsWithFileComment(text);
    if (data_->ini.LoadData(text.data(), text.size()) < 0)
        loadError_ = "out of memory";
    else if (holdsLineBreakInName(data_->ini))
        loadError_ = "a section or key name runs across a line break";
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const char* value = data_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : defaultValue;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t defaultValue) const {
    const char* value = data_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value)
        return defaultValue;
    return ParseWholeNumber<int32_t>(value).value_or(defaultValue);
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const {
    const char* value = data_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value)
        return defaultValue;
    // Files written under a comma locale read as well as ours.
    std::string text(value);
    std::replace(text.begin(), text.end(), ',', '.');
    const auto number = ParseWholeNumber<double>(text);
    return number && std::isfinite(*number) ? *number : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value))
        return false;
    // Stored trimmed, so that what we read back now is what the file will give later.
    return data_->ini.SetValue(trimmed(section).c_str(), trimmed(key).c_str(), trimmed(value).c_str()) >= 0;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return WriteString(section, key, std::string(buffer, result.ptr));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
    return data_->ini.SectionExists(section.c_str());
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return data_->ini.KeyExists(section.c_str(), key.c_str());
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    CSimpleIniA::TNamesDepend keys;
    data_->ini.GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (const auto& entry : keys)
        names.emplace_back(entry.pItem);
    return names;
}

void TIniFile::EraseSection(const std::string& section) {
    data_->ini.Delete(section.c_str(), nullptr);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    data_->ini.Delete(section.c_str(), key.c_str());
}

bool TIniFile::UpdateFile(std::string* reason) const {
    const auto fail = [&](const std::string& why) {
        if (reason)
            *reason = fileName_ + ": " + why;
        return false;
    };
    // What we hold is not what the file holds: writing it would lose the file's contents.
    if (!loadError_.empty())
        return fail("not written, the file could not be read (" + loadError_ + ")");

    std::string text;
    CSimpleIniA::StringWriter writer(text);
    if (data_->ini.Save(writer, /*addSignature*/ false) < 0)
        return fail("cannot format the contents");
    text = withCrLf(withUnnamedSectionCommentOnTop(std::move(text), data_->ini, data_->fileComment));
    // What lands on the first line when the load dropped what stood above it must read there as it
    // read before: a blank line over it keeps a comment right above the first section or key theirs
    // (not the file's comment, which the next rewrite would set apart), and a key name beginning
    // with U+FEFF whole (not a byte-order mark).
    if (topCommentStandsAboveALine(text) || text.starts_with("\xEF\xBB\xBF"))
        text.insert(0, "\r\n");

    std::string temp = fileName_ + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("cannot create a temporary file (" + errnoText() + ")");
    std::string error;
    if (fchmod(fd, modeForReplacing(fileName_)) != 0 || !writeAll(fd, text) || fsync(fd) != 0)
        error = errnoText();
    if (close(fd) != 0 && error.empty())
        error = errnoText();
    if (error.empty() && std::rename(temp.c_str(), fileName_.c_str()) != 0)
        error = errnoText();
    if (error.empty())
        return true;
    unlink(temp.c_str());
    return fail(error);
}
