#pragma once
// Renders report XML to an HTML page with an XSL style sheet (libxslt). The page is written in
// UTF-8 whatever encoding the sheet names, and replaces the target only once it is complete.
#include <libxml/tree.h>

#include <string>

// reason, when given, receives what went wrong.
bool RenderXmlToHtml(xmlDocPtr document, const std::string& styleSheetPath, const std::string& htmlPath,
                     std::string* reason = nullptr);
bool RenderXmlFileToHtml(const std::string& xmlPath, const std::string& styleSheetPath,
                         const std::string& htmlPath, std::string* reason = nullptr);
