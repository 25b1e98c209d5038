/*
 * Writes date-times as the texts of logs, file names, headers and exports, and reads such texts
 * back. Stamps and current headers use the fixed file settings and exported texts the regional
 * ones, while old files bring their own formats on two lines after the date. Each reader puts
 * together the settings that suit its source and leaves the parsing to TextToDateTime.
 */
#include "core/base/datestamps.h"

#include <algorithm>

#include "core/base/datafile.h"
#include "core/base/datetimetext.h"
#include "core/base/texthelpers.h"

namespace {

// The log and file-name stamps have fixed separators, whatever the regional settings say.
std::string stampNow(const char* format) {
    return FormatDateTime(format, Now(), FileFormatSettings());
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The character at the first position where pred holds, or "" when none does.
template <typename Predicate>
std::string firstCharacterWhere(const std::string& text, Predicate pred) {
    const auto found = std::find_if(text.begin(), text.end(), pred);
    if (found == text.end())
        return "";
    const auto start = static_cast<std::size_t>(found - text.begin());
    std::size_t length = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a separator outside ASCII is
    // returned whole and not as its first byte.
    while (start + length < text.size() && (static_cast<unsigned char>(text[start + length]) & 0xC0) == 0x80)
        ++length;
    return text.substr(start, length);
}

bool readFormatLine(std::string& format, std::string& separator) {
    std::string line;
    if (!ReadAnsiLine(line))
        return false;
    format = Trim(line);
    // The unsigned comparison keeps the bytes of non-ASCII letters, 0x80 and up, from passing as
    // separators. "dd.mm.yyyy" gives ".".
    separator = firstCharacterWhere(format, [](char c) { return static_cast<unsigned char>(c) < 'A'; });
    if (separator.empty())
        separator = " ";
    return true;
}

}  // namespace

std::string LogFileStamp() {
    return stampNow("yyyy-mm-dd_hh-nn-ss");
}
std::string LogLineStamp() {
    return stampNow("hh:nn:ss.zzz");
}
std::string DateTimeStampNow() {
    return DateTimeStamp(Now());
}
std::string DateTimeStamp(TDateTime value) {
    return FormatDateTime("yyyymmdd-hhnnss", value, FileFormatSettings());
}

std::string DateTimeToFileText(TDateTime value) {
    return DateTimeToText(value, FileFormatSettings());
}

bool FileTextToDateTime(const std::string& text, TDateTime& value) {
    return TextToDateTime(text, FileFormatSettings(), value);
}

std::string DateTimeToLocaleText(TDateTime value) {
    return DateTimeToText(value, FormatSettings);
}

bool ReadOldDateFormat(TFormatSettings& settings) {
    settings = FormatSettings;
    settings.TwoDigitYearCenturyWindow = 50;
    // The date format's line comes before the time format's, and a failure on the first leaves the
    // second unread.
    return readFormatLine(settings.ShortDateFormat, settings.DateSeparator) &&
           readFormatLine(settings.LongTimeFormat, settings.TimeSeparator);
}

bool ReadOldDate(const std::string& text, TFormatSettings& settings, TDateTime& date) {
    TDateTime read = 0;
    TDateTimeParts parts;
    // The formats have to be read first: the parse needs them, and this moves DataFile past their
    // two lines even when the date text turns out to be bad.
    if (!ReadOldDateFormat(settings) || !TextToDateTime(Trim(text), settings, read) ||
        !TryDecodeDateTime(read, parts))
        return false;
    // Cuts rather than rounds: 12:00:00.900 becomes 12:00:00.
    parts.Millisecond = 0;
    return TryEncodeDateTime(parts, date);
}

bool ParseDateAndTime(const std::string& date, const std::string& time, TDateTime& value) {
    const std::string dateText = Trim(date);
    const std::string timeText = Trim(time);
    const auto notDigit = [](char c) { return !isDigit(c); };
    TFormatSettings settings = FormatSettings;
    // The separators found in the texts stand in for "/" and ":" of the fixed formats below.
    // "2017-05-03" and "14h05" give "-" and "h", and the joined text reads as 14:05 with the
    // seconds left at 0.
    settings.DateSeparator = firstCharacterWhere(dateText, notDigit);
    settings.TimeSeparator = firstCharacterWhere(timeText, notDigit);
    if (settings.DateSeparator.empty() || settings.TimeSeparator.empty()) {
        value = kNoDate;
        return true;
    }
    settings.ShortDateFormat = "yyyy/mm/dd";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.TwoDigitYearCenturyWindow = 50;
    return TextToDateTime(dateText + " " + timeText, settings, value);
}

bool ReadHeaderCreationDate(bool oldDates, TFormatSettings& settings, TDateTime& date) {
    std::string text;
    if (!ReadAnsiLine(text))
        return false;
    // Current files have no format lines, so nothing more is read and settings stays as it was.
    if (!oldDates)
        return FileTextToDateTime(text, date);
    return ReadOldDate(text, settings, date);
}
