#include "core/base/xmldocument.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Qmx::Testing::xmldocument {
namespace {

XmlDocument parsed(const std::string& text) {
    std::string error;
    XmlDocument document = ParseXmlText(text, error);
    EXPECT_TRUE(document) << error;
    return document;
}

}  // namespace

TEST(XmlDocument, ChildElementsAreFoundByTheirNameAsWritten) {
    const XmlDocument document =
        parsed("<Root xmlns:p=\"urn:p\"><!-- c -->text<p:Item>prefixed</p:Item><Item>plain</Item>"
               "<q:Item>undeclared</q:Item></Root>");
    const xmlNodePtr root = FindTopElement(document.get(), "Root");
    ASSERT_NE(root, nullptr);
    const struct {
        std::string_view name;
        const char* text;  // null: none found
    } cases[] = {
        {"Item", "plain"},  {"p:Item", "prefixed"}, {"q:Item", "undeclared"},
        {"p:", nullptr},    {"p", nullptr},         {":Item", nullptr},
        {"item", nullptr},  {"", nullptr},
    };
    for (const auto& c : cases) {
        const xmlNodePtr found = FindChildElement(root, c.name);
        if (!c.text) {
            EXPECT_EQ(found, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(ElementText(found), c.text) << c.name;
    }
    EXPECT_EQ(FindTopElement(document.get(), "Item"), nullptr);
}

TEST(XmlDocument, TextViewsGiveTheElementTextWholeOrFromPieces) {
    const XmlDocument document = parsed(
        "<Root><One>single &amp; escaped</One><Pieces>a<![CDATA[<b>]]>c<!-- not text -->d&#59;</Pieces>"
        "<Nested>x<In>y</In>z</Nested><Data><![CDATA[only cdata]]></Data><Empty/></Root>");
    const xmlNodePtr root = FindTopElement(document.get(), "Root");
    for (const char* name : {"One", "Pieces", "Nested", "Data", "Empty", "Missing"}) {
        std::string storage = "left over";
        const std::string_view text = ChildTextView(root, name, storage);
        EXPECT_EQ(text, ElementText(FindChildElement(root, name))) << name;
    }
    std::string storage;
    const xmlNodePtr one = FindChildElement(root, "One");
    // A single text is not copied.
    EXPECT_EQ(ElementTextView(one, storage).data(), reinterpret_cast<const char*>(one->children->content));
    EXPECT_EQ(ChildTextView(root, "Pieces", storage), "a<b>cd;");
    EXPECT_EQ(ElementTextView(nullptr, storage), "");
}

}  // namespace Qmx::Testing::xmldocument
