#include "core/document/measinfo.h"

#include "core/base/datafile.h"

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
