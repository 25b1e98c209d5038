#pragma once
// Reading and marking up XML elements (libxml2).
#include <libxml/tree.h>

#include <string>
#include <string_view>

// The text of the first child element named name; empty when there is none.
std::string GetChildText(xmlNodePtr node, const std::string& name);
// Attribute attribute of the first child element named child; empty when either is missing.
std::string GetChildAttribute(xmlNodePtr node, const std::string& child, const std::string& attribute);
// Sets "DateFormat" and "TimeFormat" of the element to the regional short date and long time
// formats (FormatSettings); false on failure.
bool WriteDateFormatAttributes(xmlNodePtr node);

// The text with every character that XML 1.0 does not allow (control characters, U+FFFE, U+FFFF,
// malformed UTF-8) replaced by U+FFFD, so that what we write can be read back.
std::string XmlSafeText(std::string_view text);
// A child element holding a text, and an attribute; both pass their text through XmlSafeText.
// Null or false on failure.
xmlNodePtr AddXmlTextElement(xmlNodePtr parent, const char* name, const std::string& text);
bool AddXmlAttribute(xmlNodePtr element, const char* name, const std::string& value);
