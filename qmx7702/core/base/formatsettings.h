#pragma once
// Regional settings for numbers, dates and times written as text. Date and time formats use
// the Delphi format codes (see datetimetext.h); every field holds UTF-8.
#include <cstdint>
#include <string>

struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string DateSeparator = "-";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongTimeFormat = "hh:nn:ss";
    // A two-digit year is read as the year within this many years before the current one and
    // the rest of that century; 0 puts it in the current century.
    std::int32_t TwoDigitYearCenturyWindow = 50;
};

// The user's regional settings: the program's decimal separator and the system default
// locale's formats. The user interface fills it from the locale; tests set it explicitly.
extern TFormatSettings FormatSettings;

// The fixed formats of the date lines of the program's own files: "yyyy.mm.dd" and "hh:nn:ss".
const TFormatSettings& FileFormatSettings();

// How numbers read on the screen: the separators of the language the program runs in (German
// shows ten thousand and a half as "10.000,5"). The user interface sets them at start; files
// never take them.
struct TDisplayNumbers {
    std::string DecimalSeparator = ".";
    std::string GroupSeparator = ",";
};
extern TDisplayNumbers DisplayNumbers;
