#pragma once
// The frame every report XML shares: root "KYRODOC" with its identifying attributes and date
// formats, and, in a saved file, the instruction that names the style sheet a browser renders
// it with. The measurement and analysis reports add their bodies to it.
#include <libxml/tree.h>

#include <memory>
#include <string>

// Owns an XML document.
struct TXmlDocFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocFree>;

// A new empty document, version "1.0", encoding "utf-8"; nullptr when out of memory.
TXmlDocPtr NewReportDocument();
// Removes every node of the document and sets version "1.0" and encoding "utf-8".
bool ClearReportDocument(xmlDocPtr document);
// Adds the root "KYRODOC" with "Name" (e.g. "QMX7702 Measurement Report Data"), "Version",
// "Creation" (now), "DateFormat" and "TimeFormat"; nullptr on failure.
xmlNodePtr AddReportRoot(xmlDocPtr document, const std::string& name);
// Puts the style-sheet instruction before the root and saves the document indented in UTF-8,
// replacing the file only once it is complete.
bool SaveReportDocument(xmlDocPtr document, const std::string& styleSheet, const std::string& path);

// Appends an element, or sets an attribute after those already there; false (or nullptr) on
// failure.
xmlNodePtr AddReportElement(xmlNodePtr parent, const char* name);
bool AddReportAttribute(xmlNodePtr element, const char* name, const std::string& value);
// General number text with up to 15 significant digits; empty for a number not given (NaN).
std::string ReportNumber(double value);
