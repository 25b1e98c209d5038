/*
 * Exercises two ways of reading XML: a document parsed whole, whose elements are looked up by name
 * and read as text, and a walk through a file that reports elements to a walker as they start and
 * end. For the walk, NotingWalker turns the callbacks into a list of notes, so that order, depth
 * and remaining text can be compared in one step. Its public fields are set before the walk to
 * make it skip text, stop, throw or free nodes on the way.
 */
#include "core/base/xmldocument.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/support/temp_dir.h"

namespace Qmx::Testing::xmldocument {
namespace {

// A parse failure is recorded without ending the test, since the ASSERT macros cannot be used in a
// function that returns a value. Callers therefore still check the element they look up.
XmlDocument parsed(const std::string& text) {
    std::string error;
    XmlDocument document = ParseXmlText(text, error);
    EXPECT_TRUE(document) << error;
    return document;
}

}  // namespace

TEST(XmlDocument, ChildElementsAreFoundByTheirNameAsWritten) {
    // The prefix p is declared and q is not, yet both elements are found by the name as written. A
    // plain "Item" passes over p:Item, although that comes first.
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
    // Item exists, but below the top element, so it is not found here.
    EXPECT_EQ(FindTopElement(document.get(), "Item"), nullptr);
}

TEST(XmlDocument, TextViewsGiveTheElementTextWholeOrFromPieces) {
    // Pieces mixes plain text, CDATA, a comment and a character reference; the comment adds
    // nothing and &#59; is a semicolon, which gives "a<b>cd;".
    const XmlDocument document = parsed(
        "<Root><One>single &amp; escaped</One><Pieces>a<![CDATA[<b>]]>c<!-- not text -->d&#59;</Pieces>"
        "<Nested>x<In>y</In>z</Nested><Data><![CDATA[only cdata]]></Data><Empty/></Root>");
    const xmlNodePtr root = FindTopElement(document.get(), "Root");
    // For "Missing" the lookup gives null, so this also compares how both functions treat an
    // absent element.
    for (const char* name : {"One", "Pieces", "Nested", "Data", "Empty", "Missing"}) {
        // The old content must not show through in the result, even for an empty or missing
        // element.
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

namespace {

// Notes each start and end as "+name@depth" and "-name@depth: own text"; leaves out the text of
// the elements named in skipText, stops at the start of stopAt and throws at the end of throwAt;
// with freeBefore, frees the siblings before each element as it starts.
class NotingWalker final : public XmlElementWalker {
  public:
    std::vector<std::string> notes;
    std::string skipText;
    std::string stopAt;
    std::string throwAt;
    bool freeBefore = false;

    XmlWalkStep Started(xmlNodePtr element, std::int32_t depth) override {
        const std::string name = reinterpret_cast<const char*>(element->name);
        notes.push_back("+" + name + "@" + std::to_string(depth));
        // Runs before the stop and skip decisions, so the siblings are freed whichever step is
        // returned. The element itself stays valid and its name was copied above.
        if (freeBefore)
            FreeSiblingsBefore(element);
        // The start is already noted by now, so the element that stops the walk still appears in
        // the notes. An empty stopAt matches no element, as element names are never empty.
        if (name == stopAt)
            return XmlWalkStep::Stop;
        return name == skipText ? XmlWalkStep::SkipText : XmlWalkStep::KeepText;
    }

    bool Ended(xmlNodePtr element, std::int32_t depth) override {
        const std::string name = reinterpret_cast<const char*>(element->name);
        // Throws before the note is added, so the failing element leaves only its start.
        if (name == throwAt)
            throw std::runtime_error("walker failed");
        std::string own;
        // Only direct text children count; the text inside nested elements belongs to their own
        // notes.
        for (xmlNodePtr child = element->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE)
                own += reinterpret_cast<const char*>(child->content);
        }
        notes.push_back("-" + name + "@" + std::to_string(depth) + ": " + own);
        return true;
    }
};

bool walked(const std::string& text, NotingWalker& walker) {
    // The walk reads from a path, so the text goes through a file; the directory object has to
    // live until the walk has returned.
    TempDir dir;
    writeFileBytes(dir.file("w.xml"), text);
    return WalkXmlFile(dir.file("w.xml"), walker);
}

const char* kWalkedText = "<R>r1<A>a1<B>b</B>a2</A> <A>x</A>r2</R>";

}  // namespace

TEST(XmlWalk, ElementsArriveInOrderWithTheirDepthAndTheirTextUnlessLeftOut) {
    NotingWalker walker;
    EXPECT_TRUE(walked(kWalkedText, walker));
    // R's own text is r1, the blank between the two A elements, and r2.
    EXPECT_EQ(walker.notes, (std::vector<std::string>{"+R@0", "+A@1", "+B@2", "-B@2: b", "-A@1: a1a2", "+A@1",
                                                     "-A@1: x", "-R@0: r1 r2"}));
    // Text after freed siblings starts a text of its own.
    NotingWalker skipping;
    skipping.skipText = "A";
    // When the second A starts, r1, the first A and the blank are freed, so R has only r2 left at
    // its end.
    skipping.freeBefore = true;
    EXPECT_TRUE(walked(kWalkedText, skipping));
    EXPECT_EQ(skipping.notes, (std::vector<std::string>{"+R@0", "+A@1", "+B@2", "-B@2: b", "-A@1: ", "+A@1",
                                                       "-A@1: ", "-R@0: r2"}));
    // An entity's elements are its own, wherever it is referred to.
    NotingWalker entities;
    EXPECT_TRUE(walked("<!DOCTYPE R [<!ENTITY e \"<B>b</B>t\">]><R>&e;<A>&e;</A></R>", entities));
    // Neither B nor t shows up in the notes: the references add no element callbacks and no direct
    // text to R or A.
    EXPECT_EQ(entities.notes, (std::vector<std::string>{"+R@0", "+A@1", "-A@1: ", "-R@0: "}));
}

TEST(XmlWalk, StoppedBrokenAndFailingWalksAreFalseOrThrow) {
    NotingWalker stopping;
    stopping.stopAt = "B";
    EXPECT_FALSE(walked(kWalkedText, stopping));
    EXPECT_EQ(stopping.notes, (std::vector<std::string>{"+R@0", "+A@1", "+B@2"}));
    // In turn a mismatched end tag, an empty file, a prefix without declaration and a second top
    // element. The walk rejects the undeclared prefix that the parsed document above accepts.
    for (const char* text : {"<R><A></R>", "", "<p:R/>", "<R/><R/>"}) {
        NotingWalker walker;
        EXPECT_FALSE(walked(text, walker)) << text;
    }
    NotingWalker failing;
    failing.throwAt = "B";
    // The exception must come out of the walk with its type intact, not be turned into a false
    // result.
    EXPECT_THROW(walked(kWalkedText, failing), std::runtime_error);
    NotingWalker walker;
    // The temporary directory lives until the end of this statement, so the folder is there and
    // only the file is missing. The walker must not be called at all.
    EXPECT_FALSE(WalkXmlFile(TempDir().file("missing.xml"), walker));
    EXPECT_TRUE(walker.notes.empty());
}

}  // namespace Qmx::Testing::xmldocument
