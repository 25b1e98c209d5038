/*
 * Creates, empties, fills and saves the libxml2 documents that the reports share. A document
 * starts from NewReportDocument or ClearReportDocument, gets its root once from AddReportRoot,
 * takes its body through AddReportElement and AddReportAttribute, and may then go to
 * SaveReportDocument. Nodes belong to the document once linked into it, so they are freed with it
 * even when a later step fails.
 */
#include "core/exchange/reportframe.h"

#include <cmath>

#include "core/base/atomicfile.h"
#include "core/base/datestamps.h"
#include "core/base/log.h"
#include "core/base/numbertext.h"
#include "core/base/xmlhelpers.h"

namespace {

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// The pointer is valid only while the string lives, so use it within the call and do not store it.
const xmlChar* xml(const std::string& text) {
    return xml(text.c_str());
}

// The document owns both strings and frees them itself, which is why the old ones are released and
// the new ones are heap copies instead of literals.
bool setVersionAndEncoding(xmlDocPtr document) {
    xmlFree(const_cast<xmlChar*>(document->version));
    xmlFree(const_cast<xmlChar*>(document->encoding));
    document->version = xmlStrdup(xml("1.0"));
    document->encoding = xmlStrdup(xml("utf-8"));
    return document->version && document->encoding;
}

// Owns a buffer libxml2 allocated.
struct TXmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

}  // namespace

TXmlDocPtr NewReportDocument() {
    TXmlDocPtr document(xmlNewDoc(xml("1.0")));
    if (!document || !setVersionAndEncoding(document.get()))
        return nullptr;
    return document;
}

bool ClearReportDocument(xmlDocPtr document) {
    if (!document)
        return false;
    while (xmlNodePtr node = document->children) {
        // Unlinking moves the document's first child on to the next node. Without it the loop
        // would meet the freed node again.
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
    return setVersionAndEncoding(document);
}

xmlNodePtr AddReportRoot(xmlDocPtr document, const std::string& name) {
    if (!document || xmlDocGetRootElement(document))
        return nullptr;
    xmlNodePtr root = xmlNewDocNode(document, nullptr, xml("KYRODOC"), nullptr);
    if (!root)
        return nullptr;
    // From here the document owns the root. If an attribute fails below, nullptr is returned but
    // the root stays in the document.
    xmlDocSetRootElement(document, root);
    const bool ok = AddReportAttribute(root, "Name", name) && AddReportAttribute(root, "Version", "2.0") &&
                    AddReportAttribute(root, "Creation", DateTimeToXmlText(Now())) &&
                    WriteDateFormatAttributes(root);
    return ok ? root : nullptr;
}

bool SaveReportDocument(xmlDocPtr document, const std::string& styleSheet, const std::string& path) {
    xmlNodePtr root = document ? xmlDocGetRootElement(document) : nullptr;
    if (!root)
        return false;
    const std::string data = "type=\"text/xsl\" href = \"" + styleSheet + "\"";
    xmlNodePtr instruction = xmlNewDocPI(document, xml("xml-stylesheet"), xml(data));
    // An instruction that could not be linked still belongs to this function and must be freed
    // here. Once linked it stays in the document, so saving the same document twice would put in a
    // second one.
    if (!instruction || !xmlAddPrevSibling(root, instruction)) {
        xmlFreeNode(instruction);
        return false;
    }
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &buffer, &size, "utf-8", 1);
    const std::unique_ptr<xmlChar, TXmlCharFree> owner(buffer);
    // The dump call returns nothing; a missing buffer or a size of zero is how its failure shows.
    if (!buffer || size <= 0) {
        LogError("Report \"" + path + "\": the XML document could not be written out");
        return false;
    }
    std::string reason;
    if (WriteFileAtomically(
            path, std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size)),
            &reason))
        return true;
    LogError("Report: " + reason);
    return false;
}

xmlNodePtr AddReportElement(xmlNodePtr parent, const char* name) {
    return parent ? xmlNewChild(parent, nullptr, xml(name), nullptr) : nullptr;
}

bool AddReportAttribute(xmlNodePtr element, const char* name, const std::string& value) {
    return AddXmlAttribute(element, name, value);
}

std::string ReportNumber(double value) {
    return std::isnan(value) ? std::string() : FormatNumber(value, 15);
}
