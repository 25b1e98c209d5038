/*
 * Parses XML with libxml2 into owned trees, walks a file element by element while its tree grows,
 * writes trees back as text and looks up elements, texts and attributes. The walk puts its own SAX
 * handlers in front of libxml2's tree builders; they share one XmlWalk, hung on the parser's
 * _private, which carries the stop flag, a pending exception and the text flags by depth. Failures
 * are read from libxml2's last-error slot, so each parse resets it first. Nodes handed out belong
 * to their tree and end with it.
 */
#include "core/base/xmldocument.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <exception>
#include <memory>
#include <vector>

namespace {

// The last two options only keep libxml2 from reporting by itself; the reason for a failure is
// fetched from its last error instead.
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string lastParserError() {
    const xmlError* error = xmlGetLastError();
    if (!error || !error->message)
        return "not well-formed XML";
    std::string message = error->message;
    // libxml2 ends its messages with a line feed, which would split the text before the line
    // number is added.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message + " (line " + std::to_string(error->line) + ")";
}

}  // namespace

XmlDocument ParseXmlFile(const std::string& path, std::string& error) {
    // The slot keeps the error of an earlier call, which would otherwise be reported for this
    // file.
    xmlResetLastError();
    XmlDocument document(xmlReadFile(path.c_str(), nullptr, kReadOptions));
    if (!document)
        error = path + ": " + lastParserError();
    return document;
}

namespace {

struct XmlWalk {
    XmlWalk(XmlElementWalker& walker, xmlParserCtxtPtr parser) : Walker(walker), Parser(parser) {}

    XmlElementWalker& Walker;
    const xmlParserCtxtPtr Parser;
    bool Stopped = false;
    std::exception_ptr Failure;
    // By depth, for the elements open: whether their own text is left out.
    std::vector<bool> TextSkipped;
};

// The walk when the parser is on the file itself; null while it builds an entity's content,
// which it does with a parser of its own that shares the handlers: that is built as in any tree.
XmlWalk* fileWalk(void* context) {
    auto* walk = static_cast<XmlWalk*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    return walk && walk->Parser == context ? walk : nullptr;
}

// Exceptions must not unwind through the parser: the first one stops it and is thrown again after.
template <typename Call>
void tellWalker(XmlWalk& walk, Call call) {
    try {
        walk.Stopped = !call(walk.Walker);
    } catch (...) {
        walk.Failure = std::current_exception();
        walk.Stopped = true;
    }
    if (walk.Stopped)
        xmlStopParser(walk.Parser);
}

void elementStarted(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    // Taken before libxml2 pushes the new element, so the count of open elements is its depth: 0
    // for the top-level element, 1 for its children. A count still unchanged afterwards means that
    // nothing was added.
    const int depth = parser->nodeNr;
    xmlSAX2StartElementNs(context, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
    XmlWalk* walk = fileWalk(context);
    // Without memory the element is not added, and the parser stops on its own.
    if (!walk || parser->nodeNr == depth)
        return;
    tellWalker(*walk, [&](XmlElementWalker& walker) {
        const XmlWalkStep step = walker.Started(parser->node, depth);
        // Drops flags left by deeper elements that have ended and makes room for this one: an
        // element at depth 1 following a subtree of depth 3 cuts the list to two entries, its
        // parent's and its own.
        walk->TextSkipped.resize(static_cast<std::size_t>(depth) + 1);
        walk->TextSkipped.back() = step == XmlWalkStep::SkipText;
        return step != XmlWalkStep::Stop;
    });
}

void textRead(void* context, const xmlChar* text, int length) {
    const XmlWalk* walk = fileWalk(context);
    // The innermost open element decides, so a child's text is judged by the child's own flag, and
    // the parent's flag applies again once the child has ended.
    const int depth = static_cast<xmlParserCtxtPtr>(context)->nodeNr - 1;
    if (walk && depth >= 0 && static_cast<std::size_t>(depth) < walk->TextSkipped.size() &&
        walk->TextSkipped[static_cast<std::size_t>(depth)])
        return;
    xmlSAX2Characters(context, text, length);
}

void elementEnded(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    // Node and depth are read first because libxml2's handler pops the element. The node itself
    // stays in the tree, so the walker can still read it; the depth equals the one given to
    // Started.
    const xmlNodePtr element = parser->node;
    const int depth = parser->nodeNr - 1;
    xmlSAX2EndElementNs(context, name, prefix, uri);
    XmlWalk* walk = fileWalk(context);
    if (walk && element)
        tellWalker(*walk, [&](XmlElementWalker& walker) { return walker.Ended(element, depth); });
}

struct XmlParserFree {
    void operator()(xmlParserCtxtPtr parser) const {
        // Freeing the parser does not free the tree it built. Nodes a walker has kept are
        // therefore invalid once WalkXmlFile returns or throws.
        xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
};

}  // namespace

bool WalkXmlFile(const std::string& path, XmlElementWalker& walker) {
    xmlResetLastError();
    // The tree's nodes are only read, so short texts may live inside their nodes.
    const std::unique_ptr<xmlParserCtxt, XmlParserFree> parser(
        xmlCreateURLParserCtxt(path.c_str(), kReadOptions | XML_PARSE_COMPACT));
    if (!parser)
        return false;
    XmlWalk walk(walker, parser.get());
    parser->_private = &walk;
    parser->sax->startElementNs = elementStarted;
    parser->sax->endElementNs = elementEnded;
    // Blanks between elements are text like any other while blanks are kept.
    parser->sax->characters = textRead;
    parser->sax->ignorableWhitespace = textRead;
    const bool parsed = xmlParseDocument(parser.get()) == 0 && parser->wellFormed;
    // Comes before the result, since an exception also sets Stopped and would otherwise look like
    // an ordinary false.
    if (walk.Failure)
        std::rethrow_exception(walk.Failure);
    // Some errors leave the document well-formed, such as an undeclared namespace prefix; only the
    // last error shows them.
    const xmlError* error = xmlGetLastError();
    return parsed && !walk.Stopped && !(error && error->level >= XML_ERR_ERROR);
}

void FreeSiblingsBefore(xmlNodePtr node) {
    while (node && node->prev) {
        // Unlinking moves node->prev to the next older sibling, so the loop ends when node is the
        // first child. Each sibling goes with its whole subtree, texts and comments included.
        const xmlNodePtr sibling = node->prev;
        xmlUnlinkNode(sibling);
        xmlFreeNode(sibling);
    }
}

XmlDocument ParseXmlText(const std::string& text, std::string& error) {
    // xmlReadMemory takes the length as an int, so a longer text would be cut or turn negative in
    // the cast.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "XML text too long";
        return nullptr;
    }
    xmlResetLastError();
    XmlDocument document(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kReadOptions));
    if (!document)
        error = lastParserError();
    return document;
}

bool SerializeXmlDocument(xmlDocPtr document, std::string& text) {
    if (!document)
        return false;
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &buffer, &size, "utf-8", 1);
    if (!buffer || size <= 0) {
        xmlFree(buffer);
        return false;
    }
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return true;
}

// Element names are compared as written, prefix included.
bool HasElementName(xmlNodePtr node, std::string_view name) {
    if (node->type != XML_ELEMENT_NODE)
        return false;
    if (node->ns && node->ns->prefix) {
        // For prefix "a", the name "a:item" loses two characters and "item" is compared; plain
        // "item" does not match. The size test keeps the index of the colon within the name.
        // Namespace URIs play no part.
        const std::string_view prefix(reinterpret_cast<const char*>(node->ns->prefix));
        if (name.size() <= prefix.size() || !name.starts_with(prefix) || name[prefix.size()] != ':')
            return false;
        name.remove_prefix(prefix.size() + 1);
    }
    return name == reinterpret_cast<const char*>(node->name);
}

xmlNodePtr FindTopElement(xmlDocPtr document, std::string_view name) {
    if (!document)
        return nullptr;
    for (xmlNodePtr node = document->children; node; node = node->next) {
        if (HasElementName(node, name))
            return node;
    }
    return nullptr;
}

xmlNodePtr FindChildElement(xmlNodePtr node, std::string_view name) {
    if (!node)
        return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (HasElementName(child, name))
            return child;
    }
    return nullptr;
}

std::int32_t CountChildElements(xmlNodePtr node) {
    std::int32_t count = 0;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            ++count;
    }
    return count;
}

std::string ElementText(xmlNodePtr element) {
    // Joins the text of all descendants, so <a>1<b>2</b></a> gives "12". The result is a copy the
    // caller has to free.
    xmlChar* text = element ? xmlNodeGetContent(element) : nullptr;
    std::string content = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return content;
}

std::string_view ChildTextView(xmlNodePtr node, std::string_view name, std::string& storage) {
    return ElementTextView(FindChildElement(node, name), storage);
}

std::string_view ElementTextView(xmlNodePtr element, std::string& storage) {
    const xmlNodePtr child = element ? element->children : nullptr;
    if (child && !child->next && child->content &&
        (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
        return reinterpret_cast<const char*>(child->content);
    // Reached for an element that is null, empty or has mixed content. It overwrites storage, so
    // an earlier view into the same string becomes invalid.
    storage = ElementText(element);
    return storage;
}

bool GetAttributeText(xmlNodePtr element, const std::string& name, std::string& value) {
    // Tells a missing attribute from an empty one; when it is missing, value keeps what it held.
    if (!element || element->type != XML_ELEMENT_NODE || !xmlHasProp(element, xml(name)))
        return false;
    xmlChar* text = xmlGetProp(element, xml(name));
    value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return true;
}
