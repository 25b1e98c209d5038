#pragma once
// Reading and marking up XML elements (libxml2).
#include <libxml/tree.h>

#include <string>

// The text of the first child element named name; empty when there is none.
std::string GetChildText(xmlNodePtr node, const std::string& name);
// Attribute attribute of the first child element named child; empty when either is missing.
std::string GetChildAttribute(xmlNodePtr node, const std::string& child, const std::string& attribute);
// Sets "DateFormat" and "TimeFormat" of the element to the regional short date and long time
// formats (FormatSettings); false on failure.
bool WriteDateFormatAttributes(xmlNodePtr node);
