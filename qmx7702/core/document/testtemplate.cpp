/*
 * Reads a template file into nested objects: the file holds templates, and each template holds its
 * connection items. LoadFromFile parses the XML, takes the naming scheme from the list element's
 * attributes and has each child element load itself, which then does the same for its items. The
 * pointers handed out by GetTemplate and GetItem lead into vectors that a later load clears, so
 * they must not be kept across one.
 */
#include "core/document/testtemplate.h"

#include <filesystem>
#include <system_error>

#include "core/base/log.h"
#include "core/base/xmldocument.h"
#include "core/base/xmlhelpers.h"

namespace {

std::string attribute(xmlNodePtr element, const std::string& name) {
    std::string value;
    GetAttributeText(element, name, value);
    return value;
}

// libxml2 keeps the whitespace text and comments between elements in the same child list, so
// without the type check they would become empty templates or items. A null node simply yields no
// calls.
template <typename Each>
void forEachChildElement(xmlNodePtr node, Each each) {
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            each(child);
    }
}

}  // namespace

void TTempItem::LoadFromXml(xmlNodePtr node) {
    Source = GetChildText(node, "Source");
    Receiver = GetChildText(node, "Receiver");
    Shorted = GetChildText(node, "Shorted");
    Grounded = GetChildText(node, "Grounded");
    Tap = GetChildText(node, "Tap");
}

void TTemplate::LoadFromXml(xmlNodePtr node) {
    Name = attribute(node, "Name");
    Desc = attribute(node, "Desc");
    items_.clear();
    forEachChildElement(node, [this](xmlNodePtr child) { items_.emplace_back().LoadFromXml(child); });
}

const TTempItem* TTemplate::GetItem(std::int32_t index) const {
    // The sign is checked before the cast, which would turn -1 into a huge index.
    return index >= 0 && index < Count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t TTemplate::Count() const {
    return static_cast<std::int32_t>(items_.size());
}

bool TTestTemp::LoadFromFile(const std::string& path) {
    // With an error code the check does not throw: a path that cannot be examined counts as no
    // file, and so does a directory.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::string error;
    const XmlDocument document = ParseXmlFile(path, error);
    if (!document) {
        LogError("Cannot read the template file \"" + path + "\": " + error);
        *this = TTestTemp();
        return false;
    }
    // When either element is not found, the names below read as empty and no template is added,
    // yet the load still succeeds.
    const xmlNodePtr list = FindChildElement(FindTopElement(document.get(), "KYRODOC"), "FraTemplates");
    Version = attribute(list, "version");
    for (std::size_t w = 0; w < WindingNames.size(); ++w)
        WindingNames[w] = attribute(list, "Winding" + std::to_string(w + 1));
    PhaseNames.Names = {attribute(list, "Phase1"), attribute(list, "Phase2"), attribute(list, "Phase3"),
                        attribute(list, "Neutral")};
    templates_.clear();
    forEachChildElement(list, [this](xmlNodePtr child) { templates_.emplace_back().LoadFromXml(child); });
    return true;
}

const TTemplate* TTestTemp::GetTemplate(std::int32_t index) const {
    return index >= 0 && index < Count() ? &templates_[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t TTestTemp::Count() const {
    return static_cast<std::int32_t>(templates_.size());
}
