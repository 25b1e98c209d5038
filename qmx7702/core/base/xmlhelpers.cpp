#include "core/base/xmlhelpers.h"

#include <memory>

#include "core/base/formatsettings.h"
#include "core/base/textcodec.h"
#include "core/base/xmldocument.h"

namespace {

const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Tab, line feed and carriage return are the only control characters XML 1.0 allows.
bool allowedInXml(char16_t unit) {
    if (unit < 0x20)
        return unit == 0x09 || unit == 0x0A || unit == 0x0D;
    return unit != 0xFFFE && unit != 0xFFFF;
}

// Takes ownership of a string libxml2 allocated.
std::string adopt(xmlChar* text) {
    const std::unique_ptr<xmlChar, decltype(xmlFree)> owner(text, xmlFree);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::string GetChildText(xmlNodePtr node, const std::string& name) {
    const xmlNodePtr child = FindChildElement(node, name);
    return child ? adopt(xmlNodeGetContent(child)) : "";
}

std::string GetChildAttribute(xmlNodePtr node, const std::string& child, const std::string& attribute) {
    const xmlNodePtr element = FindChildElement(node, child);
    return element ? adopt(xmlGetProp(element, xml(attribute))) : "";
}

bool WriteDateFormatAttributes(xmlNodePtr node) {
    if (!node || node->type != XML_ELEMENT_NODE)
        return false;
    return xmlSetProp(node, xml("DateFormat"), xml(XmlSafeText(FormatSettings.ShortDateFormat))) &&
           xmlSetProp(node, xml("TimeFormat"), xml(XmlSafeText(FormatSettings.LongTimeFormat)));
}

std::string XmlSafeText(std::string_view text) {
    // The codec already turns malformed UTF-8 and unpaired surrogates into U+FFFD; a surrogate
    // pair stands for a character above U+FFFF, which is allowed.
    std::u16string units = Utf8ToUtf16(text);
    for (char16_t& unit : units)
        if (!allowedInXml(unit))
            unit = u'\uFFFD';
    return Utf16ToUtf8(units);
}

xmlNodePtr AddXmlTextElement(xmlNodePtr parent, const char* name, const std::string& text) {
    if (!parent)
        return nullptr;
    return xmlNewTextChild(parent, nullptr, reinterpret_cast<const xmlChar*>(name), xml(XmlSafeText(text)));
}

bool AddXmlAttribute(xmlNodePtr element, const char* name, const std::string& value) {
    return element &&
           xmlNewProp(element, reinterpret_cast<const xmlChar*>(name), xml(XmlSafeText(value))) != nullptr;
}
