/*
 * Stores and loads the conditions of a measurement, and takes in temperatures as typed. The record
 * has no field names, so writer and reader must keep the same order.
 */
#include "core/document/measinfo.h"

#include <algorithm>
#include <cctype>

#include "core/base/datafile.h"
#include "core/base/units.h"
#include "core/base/valuehelpers.h"

namespace {

const std::string Celsius = "\u00B0C";
const std::string Fahrenheit = "\u00B0F";

// The degree sign is the same in both; only the scale letter can differ in case.
bool sameUnit(const std::string& a, const std::string& b) {
    // The four-iterator form also compares lengths, so an empty unit matches neither scale. The
    // cast keeps the bytes of the degree sign from reaching tolower as negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool TMeasInfo::WriteToFile() const {
    return WriteWideLine(Operator) && WriteWideLine(Supervisor) && WriteWideLine(JobNumber) &&
           WriteDouble(OilTemperature) && WriteDouble(AmbientTemperature) && WriteAnsiLine(TemperatureUnit) &&
           WriteDouble(AmbientHumidity);
}

bool TMeasInfo::ReadFromFile() {
    return ReadWideLine(Operator) && ReadWideLine(Supervisor) && ReadWideLine(JobNumber) &&
           ReadDouble(OilTemperature) && ReadDouble(AmbientTemperature) && ReadAnsiLine(TemperatureUnit) &&
           ReadDouble(AmbientHumidity);
}

// The typed value is stored as it stands; a change of scale converts the other temperature
// instead. With 20 °C ambient, typing "77 °F" for the oil stores 77, turns ambient into 68 and
// sets the unit to °F. Without a recognised unit the number is taken in the current one.
void TMeasInfo::EnterTemperature(bool oil, const std::string& text) {
    const TDoubleUnit typed = ParseValueWithUnit(text);
    (oil ? OilTemperature : AmbientTemperature) = typed.Value;
    double& other = oil ? AmbientTemperature : OilTemperature;
    const bool celsius = sameUnit(typed.UnitText, Celsius);
    const bool fahrenheit = sameUnit(typed.UnitText, Fahrenheit);
    if ((celsius || fahrenheit) && !sameUnit(typed.UnitText, TemperatureUnit)) {
        other = celsius ? FahrenheitToCelsius(other) : CelsiusToFahrenheit(other);
        // Kept in its usual spelling: exports compare the unit exactly.
        TemperatureUnit = celsius ? Celsius : Fahrenheit;
    }
}
