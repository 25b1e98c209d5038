/*
 * Writes and reads date-times by format strings such as "yyyy-mm-dd". A format is first cut into
 * tokens, and both directions walk that list: writing appends what each token stands for, reading
 * takes it off the front of the text and fills in the date-time's parts. Reading is refused for
 * formats whose numbers could not be told apart. A reader object keeps its token lists and the
 * result of that check, so many texts can be read without parsing the formats again.
 */
#include "core/base/datetimetext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The number fields must stay in front with Millisecond as their last, because isNumber tests by
// order.
enum class Field {
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Millisecond,
    DateSeparator,
    TimeSeparator,
    AmPm,
    Text
};

// Separator tokens carry no text of their own; it is looked up in the settings when the token is
// used.
struct Token {
    Field field;
    int width = 0;          // digits written: 1 = as many as needed
    std::string text = {};  // Text: the literal; AmPm: the morning marker
    std::string pm = {};    // AmPm: the afternoon marker
};

bool isNumber(Field field) {
    return field <= Field::Millisecond;
}

// tolower is undefined for negative values, which bytes outside ASCII can be in a plain char,
// hence the cast.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// Neighbouring literals, quoted or not, grow into one token.
void addText(std::vector<Token>& tokens, std::string_view text) {
    if (tokens.empty() || tokens.back().field != Field::Text)
        tokens.push_back({Field::Text});
    tokens.back().text += text;
}

// The field a format character stands for; Text when it is no code.
Field fieldOf(char c, Field lastCode) {
    switch (lower(c)) {
        case 'y':
            return Field::Year;
        case 'm':
            // "m" means minutes only when the last number code was an hour: "hh:mm" has minutes,
            // "yyyy-mm-dd" a month. Separators and literals in between do not count as codes.
            return lastCode == Field::Hour ? Field::Minute : Field::Month;
        case 'd':
            return Field::Day;
        case 'h':
            return Field::Hour;
        case 'n':
            return Field::Minute;
        case 's':
            return Field::Second;
        case 'z':
            return Field::Millisecond;
        case '/':
            return Field::DateSeparator;
        case ':':
            return Field::TimeSeparator;
        default:
            return Field::Text;
    }
}

// How many digits a run of code letters writes; 1 means as many as needed.
int widthOf(Field field, std::size_t run) {
    // "y" and "yy" write two digits, three or more letters write four.
    if (field == Field::Year)
        return run <= 2 ? 2 : 4;
    if (field == Field::Millisecond)
        return run >= 3 ? 3 : 1;
    return run >= 2 ? 2 : 1;
}

// The part of a date-time a number field holds.
std::int32_t TDateTimeParts::*partOf(Field field) {
    switch (field) {
        case Field::Year:
            return &TDateTimeParts::Year;
        case Field::Month:
            return &TDateTimeParts::Month;
        case Field::Day:
            return &TDateTimeParts::Day;
        case Field::Hour:
            return &TDateTimeParts::Hour;
        case Field::Minute:
            return &TDateTimeParts::Minute;
        case Field::Second:
            return &TDateTimeParts::Second;
        // Only Millisecond gets here, as both callers test isNumber first.
        default:
            return &TDateTimeParts::Millisecond;
    }
}

std::vector<Token> tokenize(std::string_view format) {
    std::vector<Token> tokens;
    Field lastCode = Field::Text;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        const std::string_view rest = format.substr(i);
        if (c == '"' || c == '\'') {
            const std::size_t close = format.find(c, i + 1);
            // An unclosed quote makes the rest of the format literal. The other kind of quote mark
            // inside the pair is plain text.
            const std::size_t end = close == std::string_view::npos ? format.size() : close;
            addText(tokens, format.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (startsWithNoCase(rest, "ampm")) {
            // The markers are looked for before single letters; otherwise the "m" in them would be
            // taken for a month or minute code.
            tokens.push_back({Field::AmPm, 0, "AM", "PM"});
            i += 4;
        } else if (startsWithNoCase(rest, "am/pm") || startsWithNoCase(rest, "a/p")) {
            // The markers are written as the format spells them.
            const std::size_t length = startsWithNoCase(rest, "am/pm") ? 5 : 3;
            // For "am/pm" the slash is at 2 and the length 5, giving "am" and "pm"; for "a/p" they
            // are 1 and 3, giving "a" and "p".
            const std::size_t slash = rest.find('/');
            tokens.push_back({Field::AmPm, 0, std::string(rest.substr(0, slash)),
                              std::string(rest.substr(slash + 1, length - slash - 1))});
            i += length;
        } else if (const Field field = fieldOf(c, lastCode); isNumber(field)) {
            std::size_t run = 1;
            while (i + run < format.size() && lower(format[i + run]) == lower(c))
                ++run;
            tokens.push_back({field, widthOf(field, run)});
            lastCode = field;
            i += run;
        } else {
            // Unknown characters are added byte by byte; addText joins the bytes of a UTF-8
            // character again.
            if (field == Field::Text)
                addText(tokens, rest.substr(0, 1));
            else
                tokens.push_back({field});
            ++i;
        }
    }
    return tokens;
}

bool hasAmPm(const std::vector<Token>& tokens) {
    for (const Token& token : tokens) {
        if (token.field == Field::AmPm)
            return true;
    }
    return false;
}

// The width is a minimum: 5 becomes "5" at width 1 and "05" at width 2, while 12 is written in
// full at either.
std::string number(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

int currentYear() {
    TDateTimeParts now;
    return TryDecodeDateTime(Now(), now) ? now.Year : 2000;
}

// A two-digit year lies within the window before the current year or after it.
int expandTwoDigitYear(int year, int window) {
    // With 2024 as the current year and a window of 50 the base is 1974: 74 becomes 1974, and 73
    // becomes 1973, which lies before the base and so moves on to 2073. A window of 0 keeps the
    // current century.
    const int base = currentYear() - window;
    year += base / 100 * 100;
    if (window > 0 && year < base)
        year += 100;
    return year;
}

void skipBlanks(std::string_view& text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
    // An empty prefix counts as not found, so a format that has a separator cannot be read with
    // settings that leave it empty.
    if (prefix.empty() || !startsWithNoCase(text, prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A blank in the literal stands for any number of blanks.
bool takeText(std::string_view& text, std::string_view literal) {
    for (const char c : literal) {
        if (c == ' ')
            skipBlanks(text);
        else if (!takePrefix(text, std::string_view(&c, 1)))
            return false;
    }
    return true;
}

// Takes as many digits as there are, up to the limit. The callers' limit is at most 4, so the
// value cannot overflow. The digit count lets the caller tell "17" from "0017".
bool takeNumber(std::string_view& text, std::size_t maxDigits, int& value, std::size_t& digits) {
    digits = 0;
    value = 0;
    while (digits < maxDigits && digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + (text[digits++] - '0');
    text.remove_prefix(digits);
    return digits > 0;
}

bool startsWithDigit(std::string_view text) {
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// Whether what the tokens from index on write may begin with a digit.
bool digitMayFollow(const std::vector<Token>& tokens, std::size_t index, const TFormatSettings& settings) {
    // Looks past a token only when it may write nothing, since the next one would then touch the
    // number before it. With an empty date separator, "d/m" puts the month right behind the day.
    for (; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (isNumber(token.field))
            return true;
        // Each date and time read asks this, so the texts are looked at in place.
        std::string_view written[2] = {token.text, {}};
        // An AM/PM token can write either of two markers, so both are examined.
        std::size_t count = 1;
        if (token.field == Field::DateSeparator)
            written[0] = settings.DateSeparator;
        else if (token.field == Field::TimeSeparator)
            written[0] = settings.TimeSeparator;
        else if (token.field == Field::AmPm)
            written[count++] = token.pm;
        bool mayBeEmpty = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (startsWithDigit(written[i]))
                return true;
            mayBeEmpty = mayBeEmpty || written[i].empty();
        }
        if (!mayBeEmpty)
            return false;
    }
    return false;
}

// The limit for reading a number. A year with something other than a digit behind it may have four
// digits even when the format says "yy", so "03.05.2017" reads with "dd.mm.yy". In "yymmdd" the
// year stops after two, and "170503" splits into 17, 05 and 03.
std::size_t maxDigits(const std::vector<Token>& tokens, std::size_t index, const TFormatSettings& settings) {
    const Token& token = tokens[index];
    if (token.field == Field::Millisecond)
        return 3;
    // Numbers written back to back ("yyyymmdd") are told apart by their widths.
    if (token.field == Field::Year)
        return digitMayFollow(tokens, index + 1, settings) ? static_cast<std::size_t>(token.width) : 4;
    return 2;
}

// Each part of the date-time comes from one field, and a number written with as many digits as it
// needs never runs into a digit: otherwise a text could read as another date-time than the one
// written ("hh:nn:zs" writes 9 ms and 5 s as "95", which reads as 95 ms).
bool readsBackUnambiguously(const std::vector<Token>& tokens, const TFormatSettings& settings) {
    std::vector<Field> fields;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (!isNumber(token.field))
            continue;
        // A repeated field is refused, because its second number would overwrite the first when
        // read.
        if (std::find(fields.begin(), fields.end(), token.field) != fields.end())
            return false;
        fields.push_back(token.field);
        // Padded numbers need no such test, as their width marks their end; "dmyyyy" fails here
        // because the month's digits follow the day directly.
        if (token.width == 1 && digitMayFollow(tokens, index + 1, settings))
            return false;
    }
    return true;
}

// A time may end after its minutes: seconds and milliseconds left out count as 0.
bool onlyOptionalLeft(const std::vector<Token>& tokens, std::size_t index) {
    // With "hh:nn:ss" the text "14:05" leaves a separator and the seconds, which may be missing;
    // "14" alone leaves the minutes as well, which may not.
    for (; index < tokens.size(); ++index) {
        const Field field = tokens[index].field;
        if (field != Field::Second && field != Field::Millisecond && field != Field::TimeSeparator &&
            field != Field::Text)
            return false;
    }
    return true;
}

// Takes what it reads off the front of text, so the caller sees what is left. On failure parts may
// already be partly changed and must not be used.
bool scan(std::string_view& text, const std::vector<Token>& tokens, const TFormatSettings& settings,
          TDateTimeParts& parts) {
    bool amPmGiven = false;
    bool afternoon = false;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        // Tested before each token, so a text that ends early stops the loop before the next token
        // fails on it.
        if (text.empty() && onlyOptionalLeft(tokens, index))
            break;
        const Token& token = tokens[index];
        if (isNumber(token.field)) {
            int value = 0;
            std::size_t digits = 0;
            if (!takeNumber(text, maxDigits(tokens, index, settings), value, digits))
                return false;
            // Judged by the digits read, not by the format: "2017" stays as it is even under "yy".
            const bool shortYear = token.field == Field::Year && digits <= 2;
            parts.*partOf(token.field) =
                shortYear ? expandTwoDigitYear(value, settings.TwoDigitYearCenturyWindow) : value;
        } else if (token.field == Field::DateSeparator) {
            if (!takePrefix(text, settings.DateSeparator))
                return false;
        } else if (token.field == Field::TimeSeparator) {
            if (!takePrefix(text, settings.TimeSeparator))
                return false;
        } else if (token.field == Field::AmPm) {
            amPmGiven = true;
            // The afternoon marker is tried first; if it is not there, the morning marker has to
            // be. Case does not matter.
            afternoon = takePrefix(text, token.pm);
            if (!afternoon && !takePrefix(text, token.text))
                return false;
        } else if (!takeText(text, token.text)) {
            return false;
        }
    }
    // Done after the loop because the marker may stand in front of the hour. 12 AM becomes 0, 12
    // PM stays 12 and 3 PM becomes 15; hour 0 or 13 with a marker is an error.
    if (amPmGiven) {
        if (parts.Hour < 1 || parts.Hour > 12)
            return false;
        parts.Hour = parts.Hour % 12 + (afternoon ? 12 : 0);
    }
    return true;
}

}  // namespace

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings) {
    TDateTimeParts parts;
    // A value that cannot be decoded gives an empty text, which DateTimeToText relies on to leave
    // out the time.
    if (!TryDecodeDateTime(value, parts))
        return "";
    const std::vector<Token> tokens = tokenize(format);
    // Found out before writing starts, since the marker usually follows the hour. The twelve-hour
    // formula below turns 0 into 12 and 13 into 1.
    const bool twelveHour = hasAmPm(tokens);
    std::string text;
    for (const Token& token : tokens) {
        if (token.field == Field::Year)
            text += token.width == 2 ? number(parts.Year % 100, 2) : number(parts.Year, 4);
        else if (token.field == Field::Hour && twelveHour)
            text += number((parts.Hour + 11) % 12 + 1, token.width);
        else if (isNumber(token.field))
            text += number(parts.*partOf(token.field), token.width);
        else if (token.field == Field::DateSeparator)
            text += settings.DateSeparator;
        else if (token.field == Field::TimeSeparator)
            text += settings.TimeSeparator;
        else if (token.field == Field::AmPm)
            text += parts.Hour < 12 ? token.text : token.pm;
        else
            text += token.text;
    }
    return text;
}

std::string DateTimeToText(TDateTime value, const TFormatSettings& settings) {
    double whole = 0;
    // The test is exact: a value a fraction of a millisecond past midnight still gets its time
    // written.
    const bool midnight = std::modf(value, &whole) == 0;
    std::string text = FormatDateTime(settings.ShortDateFormat, value, settings);
    if (!midnight && !text.empty())
        text += " " + FormatDateTime(settings.LongTimeFormat, value, settings);
    return text;
}

bool DateTimeFormatsReadable(const TFormatSettings& settings) {
    // Both formats are checked as one list, so a field that occurs in the date as well as in the
    // time is also found.
    std::vector<Token> tokens = tokenize(settings.ShortDateFormat);
    tokens.push_back({Field::Text, 0, " "});  // what DateTimeToText puts between the two
    for (Token& token : tokenize(settings.LongTimeFormat))
        tokens.push_back(std::move(token));
    return readsBackUnambiguously(tokens, settings);
}

struct TDateTimeReader::TFormats {
    TFormatSettings Settings;
    std::vector<Token> Date;
    std::vector<Token> Time;
    bool Readable = false;
};

// The values are given in the order of the struct's fields. The check runs once here, and Read
// only looks at its result.
TDateTimeReader::TDateTimeReader(const TFormatSettings& settings)
    : formats_(std::make_unique<const TFormats>(TFormats{settings, tokenize(settings.ShortDateFormat),
                                                         tokenize(settings.LongTimeFormat),
                                                         DateTimeFormatsReadable(settings)})) {}

// Defined here because the unique_ptr can delete TFormats only where that type is complete.
TDateTimeReader::~TDateTimeReader() = default;

bool TDateTimeReader::Read(const std::string& text, TDateTime& value) const {
    if (!formats_->Readable)
        return false;
    std::string_view rest(text);
    skipBlanks(rest);
    // Without the trailing blanks, a text holding only a date leaves nothing after the first scan.
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    // Fields that the text or the formats leave out keep their defaults, so a date alone reads as
    // midnight.
    TDateTimeParts parts;
    if (!scan(rest, formats_->Date, formats_->Settings, parts))
        return false;
    if (!rest.empty()) {
        // At least one blank must part date and time; any other leftover after the date is an
        // error.
        if (rest.front() != ' ')
            return false;
        skipBlanks(rest);
        if (!scan(rest, formats_->Time, formats_->Settings, parts))
            return false;
    }
    // Leftover text fails, and so do parts that make no date, such as 31 April. The value is
    // changed only on success.
    return rest.empty() && TryEncodeDateTime(parts, value);
}

// Cuts both formats into tokens on each call; code reading many texts with the same settings can
// keep a TDateTimeReader instead.
bool TextToDateTime(const std::string& text, const TFormatSettings& settings, TDateTime& value) {
    return TDateTimeReader(settings).Read(text, value);
}
