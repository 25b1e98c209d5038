#pragma once
// Date-times as text, laid out by Delphi format codes, which the program's files and settings
// carry: y/yy (two-digit year), yyyy, m/mm, d/dd, h/hh, n/nn (minutes; m/mm right after an hour
// code mean minutes too), s/ss, z/zzz (milliseconds), "/" the date separator, ":" the time
// separator, ampm, am/pm and a/p (12-hour clock), text in single or double quotes as it stands.
// Codes are case-insensitive; any other character stands for itself.
#include <memory>
#include <string>

#include "core/base/datetime.h"
#include "core/base/formatsettings.h"

// Empty for a value that is not a date (NaN, outside the years 1..9999).
std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings);

// The date in the short date format followed, unless the time of day is exactly midnight, by a
// blank and the time in the long time format.
std::string DateTimeToText(TDateTime value, const TFormatSettings& settings);

// Whether TextToDateTime can read what DateTimeToText writes with these formats: not when a part
// of the date-time has more than one field, or when a one-letter number code (as many digits as
// needed) stands right before a digit, as in "hh:nn:zs".
bool DateTimeFormatsReadable(const TFormatSettings& settings);

// Reads what DateTimeToText writes: the date, then optionally blanks and the time. Numbers may
// have fewer digits than their codes, a two-digit year is placed by the settings' century
// window, and the time may end after the minutes. False for anything else, and for every text
// when the formats are not readable.
bool TextToDateTime(const std::string& text, const TFormatSettings& settings, TDateTime& value);

// TextToDateTime with the formats read once, for many texts in the same formats.
class TDateTimeReader {
  public:
    explicit TDateTimeReader(const TFormatSettings& settings);
    ~TDateTimeReader();
    TDateTimeReader(const TDateTimeReader&) = delete;
    TDateTimeReader& operator=(const TDateTimeReader&) = delete;

    bool Read(const std::string& text, TDateTime& value) const;

  private:
    struct TFormats;
    std::unique_ptr<const TFormats> formats_;
};
