/*
 * Checks the helpers that read child texts and attributes, write the regional date formats as
 * attributes, and make texts fit for XML. The local functions parse and attribute call libxml2
 * directly, which keeps the expected side apart from the helpers tested. The last test goes full
 * circle: it writes a text into a new document, serializes it, parses the result and compares what
 * comes back.
 */
#include "core/base/xmlhelpers.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <memory>
#include <string>

#include "core/tests/support/scoped_format_settings.h"

namespace {

using ParsedXml = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The result owns the document and is null when libxml2 cannot parse the text, so callers test it
// before use. XML_PARSE_NONET keeps the parser from fetching anything over the network.
ParsedXml parse(const std::string& text) {
    return ParsedXml(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", XML_PARSE_NONET),
        &xmlFreeDoc);
}

// xmlGetProp returns an allocated copy, or null for a missing attribute. The copy is freed after
// the text is taken; a missing attribute and an empty one both read as "".
std::string attribute(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

}  // namespace

TEST(XmlHelpers, ChildTextsAndAttributes) {
    const ParsedXml doc = parse(
        "<Root><Transformer Date=\"2017-05-03\"><Manufacturer>ACME &amp; Söhne</Manufacturer>"
        "<Empty/></Transformer><Transformer Date=\"second\"/></Root>");
    ASSERT_TRUE(doc);
    const xmlNodePtr root = xmlDocGetRootElement(doc.get());
    const xmlNodePtr transformer = xmlFirstElementChild(root);

    EXPECT_EQ(GetChildText(transformer, "Manufacturer"), "ACME & Söhne");
    EXPECT_EQ(GetChildText(transformer, "Empty"), "");
    EXPECT_EQ(GetChildText(transformer, "Missing"), "");
    EXPECT_EQ(GetChildText(transformer, "manufacturer"), "");  // names are case-sensitive
    EXPECT_EQ(GetChildText(nullptr, "Manufacturer"), "");

    EXPECT_EQ(GetChildAttribute(root, "Transformer", "Date"), "2017-05-03");  // the first such child
    EXPECT_EQ(GetChildAttribute(root, "Transformer", "Time"), "");
    EXPECT_EQ(GetChildAttribute(root, "Missing", "Date"), "");
}

TEST(XmlHelpers, DateFormatAttributesComeFromTheRegionalSettings) {
    TFormatSettings settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.LongTimeFormat = "hh:nn:ss";
    // Put in place before the write, because both attributes are taken from the settings in force
    // at that moment.
    ScopedFormatSettings regional(settings);
    const ParsedXml doc = parse("<KYRODOC/>");
    ASSERT_TRUE(doc);
    const xmlNodePtr root = xmlDocGetRootElement(doc.get());
    ASSERT_TRUE(WriteDateFormatAttributes(root));
    // The format patterns are written as they are, without translation into another notation.
    EXPECT_EQ(attribute(root, "DateFormat"), "dd/mm/yyyy");
    EXPECT_EQ(attribute(root, "TimeFormat"), "hh:nn:ss");
    EXPECT_FALSE(WriteDateFormatAttributes(nullptr));
}

TEST(XmlHelpers, TextsCarryOnlyCharactersXmlAllows) {
    struct Case {
        std::string in, out;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // "a\x01" "b" is split because b is a hex digit and would join the escape. The text with a NUL
    // gives its length, 7, since the constructor would otherwise stop at the NUL. U+001F is
    // replaced, but U+007F is allowed and stays.
    const Case cases[] = {
        {"plain <&> text", "plain <&> text"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"a\x01" "b", "a" + replacement + "b"},
        {std::string("nul\0end", 7), "nul" + replacement + "end"},
        {"\x1F\x7F", replacement + "\x7F"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", replacement + replacement},  // U+FFFE, U+FFFF
        {"\xF0\x9F\x94\x8C S\xC3\xB6hne", "\xF0\x9F\x94\x8C S\xC3\xB6hne"},  // above U+FFFF, and ö
        {"bad \xC3 byte", "bad " + replacement + " byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlSafeText(c.in), c.out) << testing::PrintToString(c.in);
        // What is written reads back as written.
        ParsedXml document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")), &xmlFreeDoc);
        xmlNodePtr root = xmlNewDocNode(document.get(), nullptr, reinterpret_cast<const xmlChar*>("r"), nullptr);
        // From here the document owns the node and frees it along with itself.
        xmlDocSetRootElement(document.get(), root);
        ASSERT_TRUE(AddXmlAttribute(root, "a", c.in));
        ASSERT_NE(AddXmlTextElement(root, "t", c.in), nullptr);
        xmlChar* buffer = nullptr;
        int size = 0;
        // libxml2 allocates the buffer, so it is copied by its size and then released with
        // xmlFree.
        xmlDocDumpMemoryEnc(document.get(), &buffer, &size, "UTF-8");
        const std::string written(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
        xmlFree(buffer);
        const ParsedXml back = parse(written);
        ASSERT_NE(back, nullptr) << written;
        xmlNodePtr backRoot = xmlDocGetRootElement(back.get());
        // A parser turns a raw tab or LF in an attribute into a blank, so this case passes only if
        // they were written as character references.
        EXPECT_EQ(attribute(backRoot, "a"), c.out);
        EXPECT_EQ(GetChildText(backRoot, "t"), c.out);
    }
}
