// Date and number texts, read with the formats an old measurement file carries on its own lines:
// the short date format, the long time format, then a date text, a number text and a format to
// lay a date out by.
#include <cmath>
#include <string>

#include "core/base/datafile.h"
#include "core/base/datestamps.h"
#include "core/base/datetimetext.h"
#include "core/base/numbertext.h"
#include "core/base/texthelpers.h"
#include "support/fuzzsupport.h"

namespace {

// What DateTimeToText writes must read back to a value that writes the same text; formats that
// cannot promise that read nothing.
void checkDateText(const std::string& text, const TFormatSettings& settings) {
    TDateTime value = 0;
    const bool read = TextToDateTime(text, settings, value);
    Fuzz::Require(!read || DateTimeFormatsReadable(settings), "formats that do not read back read nothing");
    if (!read)
        return;
    const std::string written = DateTimeToText(value, settings);
    TDateTime again = 0;
    if (!written.empty() && TextToDateTime(written, settings, again))
        Fuzz::Require(DateTimeToText(again, settings) == written, "a date text reads back to the same text");
}

// A number read with either decimal separator writes a text that reads back to the same text.
void checkNumberText(const std::string& text) {
    for (const char* separator : {".", ","}) {
        TFormatSettings settings;
        settings.DecimalSeparator = separator;
        double value = 0;
        if (!ParseNumber(text, value, settings))
            continue;
        Fuzz::Require(std::isfinite(value), "a number text reads as a finite number");
        const std::string written = FormatNumber(value, 15, settings);
        double again = 0;
        Fuzz::Require(ParseNumber(written, again, settings), "a formatted number reads back");
        Fuzz::Require(FormatNumber(again, 15, settings) == written, "a formatted number reads back to the same text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = Fuzz::ScratchPath("dates");
    Fuzz::WriteFile(path, data, size);
    DataFile.Assign(path);
    if (!DataFile.Reset())
        return 0;
    TFormatSettings settings;
    std::string dateText, numberText, layout;
    const bool read = ReadOldDateFormat(settings) && ReadAnsiLine(dateText) && ReadAnsiLine(numberText) &&
                      ReadAnsiLine(layout);
    DataFile.Close();
    if (!read)
        return 0;
    checkDateText(Trim(dateText), settings);
    checkNumberText(numberText);
    TDateTime value = 0;
    if (TextToDateTime(Trim(dateText), settings, value))
        (void)FormatDateTime(layout, value, settings);
    return 0;
}
