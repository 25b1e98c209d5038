#include "core/base/xmlhelpers.h"

#include <memory>

#include "core/base/formatsettings.h"

namespace {

const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Element names are compared as written, prefix included.
std::string qualifiedName(xmlNodePtr node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

xmlNodePtr findChild(xmlNodePtr node, const std::string& name) {
    if (!node)
        return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && qualifiedName(child) == name)
            return child;
    }
    return nullptr;
}

// Takes ownership of a string libxml2 allocated.
std::string adopt(xmlChar* text) {
    const std::unique_ptr<xmlChar, decltype(xmlFree)> owner(text, xmlFree);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::string GetChildText(xmlNodePtr node, const std::string& name) {
    const xmlNodePtr child = findChild(node, name);
    return child ? adopt(xmlNodeGetContent(child)) : "";
}

std::string GetChildAttribute(xmlNodePtr node, const std::string& child, const std::string& attribute) {
    const xmlNodePtr element = findChild(node, child);
    return element ? adopt(xmlGetProp(element, xml(attribute))) : "";
}

bool WriteDateFormatAttributes(xmlNodePtr node) {
    if (!node || node->type != XML_ELEMENT_NODE)
        return false;
    return xmlSetProp(node, xml("DateFormat"), xml(FormatSettings.ShortDateFormat)) &&
           xmlSetProp(node, xml("TimeFormat"), xml(FormatSettings.LongTimeFormat));
}
