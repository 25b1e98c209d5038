/*
 * Runs report rendering from end to end: a filled test becomes report XML, the XML goes through a
 * small style sheet, and the HTML is read back from disk. One test goes through a saved file and
 * another through a document in memory, and both hand the page to the same check, so the two entry
 * points must agree on it. The last test feeds in bad inputs and targets and then looks at what is
 * left in the folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/exchange/measurement_report.h"
#include "core/exchange/reportframe.h"
#include "core/exchange/xslrender.h"
#include "core/exchange/tests/export_fixture.h"
#include "core/tests/support/temp_dir.h"

namespace {

const std::string kSheet = std::string(QMX_CORE_TEST_DATA) + "/report-minimal.xsl";

TTestData flaggedTest() {
    TTestData test;
    fillExportTest(test);
    // Relies on fillExportTest having made at least one measurement, since the result for index 0
    // is used unchecked.
    test.GetMeasurement(0)->Report = 1;
    return test;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void expectRenderedPage(const std::string& html) {
    EXPECT_TRUE(contains(html, "<h1>QMX7702 Measurement Report Data</h1>")) << html;
    // The ampersand of the data must still be escaped in the page.
    EXPECT_TRUE(contains(html, "<p class=\"dut\">ACME &amp; Sons</p>")) << html;
    // UTF-8 although the sheet asks for Latin-1: the omega as its two bytes, not a reference.
    EXPECT_TRUE(contains(html, "<p class=\"m\">SN42 \xCE\xA9 H1</p>")) << html;
    EXPECT_TRUE(contains(html, "charset=UTF-8")) << html;
    EXPECT_FALSE(contains(html, "MeasurementRep.xsl"));
}

}  // namespace

TEST(XslRender, SavedReportFileRendersToUtf8Html) {
    TempDir dir;
    ASSERT_TRUE(SaveReportXml(flaggedTest(), dir.file("Report.xml"), true, true));
    std::string reason;
    ASSERT_TRUE(RenderXmlFileToHtml(dir.file("Report.xml"), kSheet, dir.file("Report.html"), &reason))
        << reason;
    expectRenderedPage(readFileBytes(dir.file("Report.html")));
}

TEST(XslRender, FilledDocumentRendersTheSame) {
    TempDir dir;
    // The document stays owned here; the renderer only borrows the pointer and does not free it.
    const TXmlDocPtr document = NewReportDocument();
    ASSERT_TRUE(FillReportXml(flaggedTest(), document.get(), true, true));
    std::string reason;
    ASSERT_TRUE(RenderXmlToHtml(document.get(), kSheet, dir.file("Report.html"), &reason)) << reason;
    expectRenderedPage(readFileBytes(dir.file("Report.html")));
}

TEST(XslRender, FailuresAreReportedAndWriteNothing) {
    TempDir dir;
    ASSERT_TRUE(SaveReportXml(flaggedTest(), dir.file("Report.xml"), true, true));
    // The start tag is never closed, so this sheet is not even well-formed XML; in broken.xml the
    // inner element lacks its end tag.
    writeFileBytes(dir.file("broken.xsl"), "<xsl:stylesheet version=\"1.0\"");
    writeFileBytes(dir.file("broken.xml"), "<KYRODOC><unclosed></KYRODOC>");
    writeFileBytes(dir.file("old.html"), "previous");
    ASSERT_EQ(::chmod(dir.file("old.html").c_str(), 0444), 0);

    const struct {
        const char* name;
        std::string xml;
        std::string sheet;
        std::string html;
    } cases[] = {
        {"missing sheet", dir.file("Report.xml"), dir.file("none.xsl"), dir.file("a.html")},
        {"broken sheet", dir.file("Report.xml"), dir.file("broken.xsl"), dir.file("b.html")},
        {"missing data", dir.file("none.xml"), kSheet, dir.file("c.html")},
        {"broken data", dir.file("broken.xml"), kSheet, dir.file("d.html")},
        {"missing folder", dir.file("Report.xml"), kSheet, dir.file("missing/e.html")},
        {"read-only page", dir.file("Report.xml"), kSheet, dir.file("old.html")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case: a text left by the case before would satisfy the check for
        // a reason.
        std::string reason;
        EXPECT_FALSE(RenderXmlFileToHtml(c.xml, c.sheet, c.html, &reason));
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(readFileBytes(dir.file("old.html")), "previous");
    std::size_t entries = 0;
    // Counting the entries also catches leftovers that no path here names, such as a temporary
    // file, or a "missing" folder created on the way.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 4u);  // the report, the two broken inputs and the read-only page
}
