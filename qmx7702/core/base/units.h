#pragma once
// Numbers with units, shown with an SI prefix chosen from the value ("2 MHz", "5 mV"). The
// prefix and unit texts are named messages (messages.h), so they follow the user's language.
#include <string>

#include "core/base/notgiven.h"

struct TDoubleUnit {
    double Value = NotGiven();
    std::string UnitText;  // the unit with its prefix, e.g. "kHz"; empty when not given
};

// Empty for NaN or an infinite value; else the value (scaled with a prefix when autoPrefix is
// set) with precision significant digits (clamped to 2..18), a blank and the unit, trimmed.
std::string FormatValueWithUnit(const std::string& unit, bool autoPrefix, int precision, double value);
// The same with the decimal separator of the language shown: for what people read, never files.
std::string ShownValueWithUnit(const std::string& unit, bool autoPrefix, int precision, double value);

// "1.5 kHz" gives 1500 and "Hz". A whole text that reads as a number gives that number and no
// unit; otherwise the leading run of digits, signs, exponent letters and decimal separators is
// the number and the rest, without its prefix, the unit. Blank or unreadable: NaN, no unit.
// The texts are typed by people: the decimal separator they are shown reads as well as the
// program's.
TDoubleUnit ParseValueWithUnit(const std::string& text);

// Scales the value into 1..1000 with the matching prefix before the unit (below 1e-6 nano);
// a value within 1e-16 of 0 keeps the plain unit. NaN or infinite: NaN and no unit.
TDoubleUnit ApplySiPrefix(const std::string& unit, double value);
// Takes a prefix off the start of text and scales the value by it ("mV": value / 1000, "V").
// The prefixes are tried from nano up, so "m" alone is milli with no unit left. NaN or
// infinite: NaN and no unit.
TDoubleUnit RemoveSiPrefix(const std::string& text, double value);

// "50 Ω" when set, else "1 MΩ".
std::string InputImpedanceText(bool fiftyOhm);
std::string YesNoText(bool flag);
