#pragma once
// Owning libxml2 documents, and the element look-ups the exchange and import formats need.
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct XmlDocFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// A document read from a file as it stands: no network access, no entity substitution, no
// DTD loading, libxml2's size and depth limits. Null when the file cannot be read or is not
// well-formed XML; error then says why.
XmlDocument ParseXmlFile(const std::string& path, std::string& error);
XmlDocument ParseXmlText(const std::string& text, std::string& error);

struct XmlReaderFree {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using XmlReader = std::unique_ptr<xmlTextReader, XmlReaderFree>;
// A streaming reader over a file with the same options as ParseXmlFile; null when it cannot be
// made (a parse error shows only while reading).
XmlReader OpenXmlFileReader(const std::string& path);

// The document indented, in UTF-8, with the declaration <?xml version="1.0" encoding="utf-8"?>.
bool SerializeXmlDocument(xmlDocPtr document, std::string& text);

// The top-level element of that name; null when the document has none.
xmlNodePtr FindTopElement(xmlDocPtr document, std::string_view name);
// The first child element of that name; null when there is none (or node is null).
xmlNodePtr FindChildElement(xmlNodePtr node, std::string_view name);
std::int32_t CountChildElements(xmlNodePtr node);
// The element's text content; empty for null.
std::string ElementText(xmlNodePtr element);
// The same without a copy when the element holds a single text; else the copy, kept in storage.
// Valid while the element and storage are.
std::string_view ElementTextView(xmlNodePtr element, std::string& storage);
// The same for the first child element of that name; empty when there is none.
std::string_view ChildTextView(xmlNodePtr node, std::string_view name, std::string& storage);
// False when the element has no such attribute; an attribute given empty is true with "".
bool GetAttributeText(xmlNodePtr element, const std::string& name, std::string& value);
