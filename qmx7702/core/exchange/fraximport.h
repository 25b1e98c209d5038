#pragma once
// Import of FRAX files (root "Frameworx"): the nameplate and every test of the test record
// that holds data, with or without its points. Dates are read in the formats the file's
// nameplate declares. Every reader returns false on failure and lets no exception out; a
// failed import leaves the document as it was. The sequence and the file name stay as they were.
#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/datetimetext.h"
#include "core/document/testdata.h"

// False for a file that cannot be read or is not well-formed XML, too.
bool ImportFraxFile(TTestData& test, const std::string& path, bool withData);
bool ReadFrax(TTestData& test, xmlDocPtr document, bool withData);

// The part readers. root is the "Frameworx" element, a test one child of its test record.
bool ReadFrax(TDUTInfo& dut, xmlNodePtr root);
// Empties the list; a test without "Data" is left out, the first test that fails ends the read,
// and a test record that yields no measurement is refused. dates reads in the nameplate's formats.
bool ReadFrax(TMeasurementDataSeries& measurements, xmlNodePtr root, bool withData,
              const TDateTimeReader& dates);
// Reads one test of the test record; hasData tells whether it holds "Data".
bool ReadFrax(TMeasurementData& measurement, xmlNodePtr test, bool& hasData, const TDateTimeReader& dates,
              bool withData);
bool ReadFrax(TMeasConfig& config, xmlNodePtr test);
bool ReadFrax(TDataSeries& series, xmlNodePtr test);
// One record of "Data": frequency, U1, U2, voltage ratio, two values not read, phase in radians.
bool ParseFraxLine(TData& point, std::string_view text);
