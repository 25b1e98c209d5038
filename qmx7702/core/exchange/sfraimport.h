#pragma once
// Import of SFRA files (root "sfraData"): the nameplate and the file's one measurement, with or
// without its points. Dates are "MM/dd/yyyy hh:mm:ss". Every reader returns false on failure
// and lets no exception out; a failed import leaves the document as it was. The sequence and the
// file name stay as they were.
#include <libxml/tree.h>

#include <cstdint>
#include <string>

#include "core/base/formatsettings.h"
#include "core/document/testdata.h"

// False for a file that cannot be read or is not well-formed XML, too.
bool ImportSfraFile(TTestData& test, const std::string& path, bool withData);
bool ReadSfra(TTestData& test, xmlDocPtr document, bool withData);

// The part readers; root is the "sfraData" element.
bool ReadSfra(TDUTInfo& dut, xmlNodePtr root);
// Empties the list and appends the one measurement when it reads.
bool ReadSfra(TMeasurementDataSeries& measurements, xmlNodePtr root, bool withData,
              const TFormatSettings& settings);
bool ReadSfra(TMeasurementData& measurement, xmlNodePtr root, bool withData, const TFormatSettings& settings);
// One logarithmic stage over the set-up's range (start and stop in rising order), as many
// points as "data" has children.
bool ReadSfra(TMeasConfig& config, xmlNodePtr root);
// logarithmic tells how the points are spaced.
bool ReadSfra(TDataSeries& series, xmlNodePtr root, bool& logarithmic);
// One child of "data": frequency, magnitude in dB and phase in degrees, divided by commas.
bool ReadSfra(TData& point, xmlNodePtr dataElement);
