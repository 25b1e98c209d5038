#pragma once
// The report data of a test: the frame of reportframe.h around the nameplate and the
// measurements chosen for the report. The report window either saves it as a file that names
// "MeasurementRep.xsl" or fills a document of its own and renders that to HTML.
#include <libxml/tree.h>

#include <cstdint>
#include <string>

#include "core/document/dutinfo.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"
#include "core/document/measurementdata.h"
#include "core/document/measurementdataseries.h"
#include "core/document/testdata.h"

enum class TReportMode : std::uint8_t {
    Measurement = 0,  // only the measurements flagged for the report, each with its images
    Analysis = 1,     // every measurement given, without images
};

// Element writers: each appends its element to parent; false on failure.
bool WriteReportXml(const TDUTInfo& dut, xmlNodePtr parent);
bool WriteReportXml(const TMeasInfo& info, xmlNodePtr parent);
bool WriteReportXml(const TMeasConfig& config, xmlNodePtr parent);
bool WriteReportXml(const TMeasurementData& measurement, xmlNodePtr parent, TReportMode mode,
                    bool withSetups);
bool WriteReportXml(const TMeasurementDataSeries& measurements, xmlNodePtr parent, TReportMode mode,
                    bool withSetups);

// Adds the root with its attributes to an empty document, then the body.
bool WriteReportBody(const TTestData& test, xmlDocPtr document, bool withNameplate, bool withSetups);
// Empties the given document and fills it (no style-sheet instruction, no indentation).
bool FillReportXml(const TTestData& test, xmlDocPtr document, bool withNameplate, bool withSetups);
// Saves the report data to path; nothing is written when any part fails.
bool SaveReportXml(const TTestData& test, const std::string& path, bool withNameplate, bool withSetups);
