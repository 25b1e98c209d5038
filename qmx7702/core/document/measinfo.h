#pragma once
// The conditions of one measurement. The measurement page keeps one as the template for the
// next measurement; every measurement record owns a copy.
#include <string>

#include "core/base/notgiven.h"

struct TMeasInfo {
    std::string Operator;
    std::string Supervisor;
    std::string JobNumber;
    // Both temperatures are in TemperatureUnit; NotGiven() when left empty.
    double OilTemperature = NotGiven();
    double AmbientTemperature = NotGiven();
    // "°C" or "°F"; stored in files as an ANSI line.
    std::string TemperatureUnit = "°C";
    // Relative humidity in percent.
    double AmbientHumidity = NotGiven();

    // A temperature as typed, with or without its unit ("25 °F"); a blank or unreadable text
    // leaves it not given. A unit of the other scale switches both temperatures to it, so that
    // they stay in one unit.
    void EnterTemperature(bool oil, const std::string& text);

    // The binary record of the measurement and analysis files. A failed read leaves the fields
    // read so far changed.
    bool WriteToFile() const;
    bool ReadFromFile();
};
