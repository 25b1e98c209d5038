#pragma once
// The date and time texts of the program's files, exports, reports and log.
#include <string>

#include "core/base/datetime.h"
#include "core/base/formatsettings.h"

std::string LogFileStamp();      // now as "yyyy-mm-dd_hh-nn-ss"
std::string LogLineStamp();      // now as "hh:nn:ss.zzz"
std::string DateTimeStampNow();  // now as "yyyymmdd-hhnnss", for export files and report folders
std::string DateTimeStamp(TDateTime value);  // the same of any moment

// Header dates of the program's own files ("yyyy.mm.dd hh:nn:ss", the time left out at midnight).
std::string DateTimeToFileText(TDateTime value);
bool FileTextToDateTime(const std::string& text, TDateTime& value);

// Dates in CSV fields, XML attributes and labels, in the user's regional formats.
std::string DateTimeToLocaleText(TDateTime value);
inline std::string DateTimeToExportText(TDateTime value) {
    return DateTimeToLocaleText(value);
}
inline std::string DateTimeToXmlText(TDateTime value) {
    return DateTimeToLocaleText(value);
}
inline std::string DateTimeToDisplayText(TDateTime value) {
    return DateTimeToLocaleText(value);
}

// Old files carry, on two ansi lines of DataFile, the short date and long time formats of the
// computer that saved them. Starts from the regional settings with a century window of 50;
// each separator is the first character of its format below "A" (a blank when there is none).
// False when a line cannot be read.
bool ReadOldDateFormat(TFormatSettings& settings);
// An old file's date text, read with the formats that follow it (into settings), to the whole
// second: the current header format keeps no more, so the first save would otherwise change the
// date and the next save change its text again (a time within a second of midnight is dropped).
bool ReadOldDate(const std::string& text, TFormatSettings& settings, TDateTime& date);

// Line 3 of a measurement or analysis file's header, its creation date. Files whose dates are text
// (oldDates) follow it with the formats of the computer that saved them, read into settings.
bool ReadHeaderCreationDate(bool oldDates, TFormatSettings& settings, TDateTime& date);

// Date and time texts of imported files ("2017-05-03", "14:05:00" or "14h05"): each separator
// is the first character of its text that is not a digit, and the two are read in year, month,
// day order. Either text empty, or either all digits: 1900-01-01 (kNoDate). False when the
// texts do not read as a date and time.
bool ParseDateAndTime(const std::string& date, const std::string& time, TDateTime& value);
