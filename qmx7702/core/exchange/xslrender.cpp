/*
 * Turns report XML into HTML in memory and writes the page out as the last step, so that a failure
 * in loading, transforming or serialising leaves the target alone. The file variant parses the XML
 * and hands it to the document variant, which loads the sheet, applies it and serialises the
 * result. The objects that libxml2 and libxslt allocate here are held by smart pointers, so the
 * early returns free them, while a document passed in stays with its caller.
 */
#include "core/exchange/xslrender.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <string>

#include "core/base/atomicfile.h"

namespace {

struct TStyleFree {
    void operator()(xsltStylesheetPtr style) const { xsltFreeStylesheet(style); }
};
struct TDocFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
struct TCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Returns false so that a failing step can store its reason and leave in one statement; a null
// reason is skipped.
bool fail(std::string* reason, const std::string& why) {
    if (reason)
        *reason = why;
    return false;
}

// What the parser last complained about, for the reason of a failed load.
std::string parserMessage() {
    // libxml2 keeps its last error until it is reset, so the loading functions clear it first;
    // otherwise an older complaint could be quoted.
    const xmlError* error = xmlGetLastError();
    if (!error || !error->message)
        return "";
    std::string message = std::string(" (") + error->message;
    // Parser messages usually end in a line break, which would split the reason before its closing
    // bracket.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message + ")";
}

}  // namespace

bool RenderXmlToHtml(xmlDocPtr document, const std::string& styleSheetPath, const std::string& htmlPath,
                     std::string* reason) {
    if (!document)
        return fail(reason, "no XML document");
    xmlResetLastError();
    const std::unique_ptr<xsltStylesheet, TStyleFree> style(
        xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(styleSheetPath.c_str())));
    if (!style)
        return fail(reason, styleSheetPath + ": not a usable style sheet" + parserMessage());
    // The page goes out in UTF-8 whatever the sheet asks for; the serialiser writes the
    // matching charset into the page's head.
    xmlFree(style->encoding);
    // The style sheet frees its encoding along with itself, so this must be a copy from libxml2's
    // allocator, not the literal.
    style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    if (!style->encoding)
        return fail(reason, "out of memory");

    const std::unique_ptr<xmlDoc, TDocFree> result(xsltApplyStylesheet(style.get(), document, nullptr));
    if (!result)
        return fail(reason, styleSheetPath + ": the transformation failed");
    xmlChar* buffer = nullptr;
    int size = 0;
    if (xsltSaveResultToString(&buffer, &size, result.get(), style.get()) != 0)
        return fail(reason, "the page could not be written out");
    const std::unique_ptr<xmlChar, TCharFree> owner(buffer);
    // A result without content leaves buffer null although the call succeeded; it becomes an empty
    // page, not an error.
    const std::string page =
        buffer ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size))
               : std::string();
    return WriteFileAtomically(htmlPath, page, reason);
}

bool RenderXmlFileToHtml(const std::string& xmlPath, const std::string& styleSheetPath,
                         const std::string& htmlPath, std::string* reason) {
    // Report data names nothing outside itself: no network access, no entities expanded.
    xmlResetLastError();
    const std::unique_ptr<xmlDoc, TDocFree> document(xmlReadFile(xmlPath.c_str(), nullptr, XML_PARSE_NONET));
    if (!document)
        return fail(reason, xmlPath + ": not a readable XML file" + parserMessage());
    return RenderXmlToHtml(document.get(), styleSheetPath, htmlPath, reason);
}
