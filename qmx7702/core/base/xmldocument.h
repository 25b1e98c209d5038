#pragma once
// Owning libxml2 documents, and the element look-ups the exchange and import formats need.
#include <libxml/tree.h>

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

// How a walk goes on after an element has started: stopped, or on with the text directly inside
// the element kept or left out of the tree (its child elements keep theirs).
enum class XmlWalkStep { Stop, KeepText, SkipText };

// Told of the elements of a file while it is parsed. Started comes when an element has been
// added to its parent, without its content; Ended when its content is complete. depth 0 is the
// top-level element. Either may free siblings before the element; Ended's false stops the parse.
class XmlElementWalker {
  public:
    virtual XmlWalkStep Started(xmlNodePtr element, std::int32_t depth) = 0;
    virtual bool Ended(xmlNodePtr element, std::int32_t depth) = 0;

  protected:
    ~XmlElementWalker() = default;
};
// Parses a file with the same options as ParseXmlFile, building its tree as it goes and telling
// walker of each element. False when the file cannot be read, is not well-formed, the parser
// noted an error or walker stopped.
bool WalkXmlFile(const std::string& path, XmlElementWalker& walker);
// Unlinks and frees every sibling before node.
void FreeSiblingsBefore(xmlNodePtr node);

// The document indented, in UTF-8, with the declaration <?xml version="1.0" encoding="utf-8"?>.
bool SerializeXmlDocument(xmlDocPtr document, std::string& text);

// The top-level element of that name; null when the document has none.
xmlNodePtr FindTopElement(xmlDocPtr document, std::string_view name);
// Whether node is an element of that name, written with its prefix when it has one.
bool HasElementName(xmlNodePtr node, std::string_view name);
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
