#pragma once
// Export to the IEC XML exchange file: root "IECFraFile" with the elements "Transformer",
// "MeasurementSetup" and "MeasurementResult", one file per measurement. Every writer returns
// false on failure and lets no exception out.
#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/datetime.h"
#include "core/document/testdata.h"

// One file per measurement in the folder of path, with the extension of path, named from the
// transformer's serial number, the terminals, the tap, the date and the time. No file is ever
// replaced: a measurement whose name is taken, by this export or by a file already in the folder,
// gets "_2", "_3", ... Characters that could lead out of the
// folder become "_". True with no file for a test without measurements; the first failure
// ends the export. written, when given, receives the path of each file written.
bool ExportIecXml(const TTestData& test, const std::string& path,
                  std::vector<std::string>* written = nullptr);

// Replaces the document's nodes by the exchange document of measurement index.
bool BuildIecXml(const TTestData& test, std::int32_t index, xmlDocPtr document);

// The element writers, each adding its elements to root.
bool WriteIecXml(const TDUTInfo& dut, xmlNodePtr root, TDateTime date);
bool WriteIecXml(const TMeasurementDataSeries& measurements, xmlNodePtr root, std::int32_t index);
bool WriteIecXml(const TMeasurementData& measurement, xmlNodePtr root);
// oilTemperature in °C, the unit the file gives.
bool WriteIecXml(const TMeasConfig& config, xmlNodePtr root, const std::string& serial, TDateTime date,
                 double oilTemperature);
bool WriteIecXml(const TDataSeries& series, xmlNodePtr root);
bool WriteIecXml(const TData& point, xmlNodePtr parent);

// A point value: six significant digits in exponent form with the regional decimal separator,
// the exponent without leading zeros (10 -> "1.00000E+1", 0 -> "0.00000E+0").
std::string FormatIecPointNumber(double value);

// A text made fit to be part of a file name: "/", "\", control characters and ".." become "_".
std::string SafeFileNamePart(const std::string& text);
