#pragma once
// Import of an IEC XML exchange file (root "IECFraFile") into a test document: the nameplate's
// maker and serial number and one measurement, with or without its points. Every reader
// returns false on failure and lets no exception out; a failed import leaves the document
// as it was. The sequence and the file name stay as they were.
#include <libxml/tree.h>

#include <cstdint>
#include <string>

#include "core/base/datetime.h"
#include "core/document/testdata.h"

// False for a file that cannot be read or is not well-formed XML, too.
bool ImportIecFile(TTestData& test, const std::string& path, bool withData);
bool ReadIecXml(TTestData& test, xmlDocPtr document, bool withData);

// The part readers; root is the "IECFraFile" element.
// Maker and serial number, and the transformer's date (1900-01-01 without "Transformer"); the
// other texts and the notes are emptied.
bool ReadIecXml(TDUTInfo& dut, xmlNodePtr root, TDateTime& date);
// Empties the list and appends the one measurement when it reads.
bool ReadIecXml(TMeasurementDataSeries& measurements, xmlNodePtr root, bool withData,
                TDateTime transformerDate);
bool ReadIecXml(TMeasurementData& measurement, xmlNodePtr root, bool withData, TDateTime transformerDate);
// The set-up; its sweep becomes one logarithmic stage from NaN to NaN with no points.
bool ReadIecXml(TMeasConfig& config, xmlNodePtr root, std::string& serial, TDateTime& date,
                double& oilTemperature);
// The points of "MeasurementResult", with the range, spacing and count of the sweep they form.
bool ReadIecXml(TDataSeries& series, xmlNodePtr root, double& start, double& stop, bool& logarithmic,
                std::int32_t& count);
bool ReadIecXml(TData& point, xmlNodePtr pointElement);
