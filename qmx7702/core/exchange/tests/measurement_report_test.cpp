/*
 * Checks the XML data of the measurement report: its declaration and style-sheet instruction, the
 * order and text of elements and attributes, the choice of what goes in, and the handling of
 * failed writes. reportTest supplies a document whose measurements are flagged for the report.
 * Tests of the saved file go through SaveReportXml and look at its bytes or parse it again, while
 * the others fill a libxml2 tree in memory through FillReportXml or WriteReportXml. Small helpers
 * turn nodes into strings and lists, so that one comparison covers names, values and order
 * together. Numbers and dates follow the global format settings, which tests that depend on them
 * set through a scoped object.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/datetimetext.h"
#include "core/exchange/measurement_report.h"
#include "core/exchange/reportframe.h"
#include "core/exchange/tests/export_fixture.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// libxml2 hands out UTF-8 as unsigned bytes and uses null for an absent or empty value; both cases
// become an ordinary string here.
std::string text(const xmlChar* value) {
    return value ? reinterpret_cast<const char*>(value) : "";
}

Attributes attributes(xmlNodePtr element) {
    Attributes list;
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        // The returned string is a fresh allocation that the caller owns, so it is copied into the
        // list and then released with xmlFree. An attribute with an empty value can yield null,
        // which text turns into "".
        xmlChar* value = xmlNodeListGetString(element->doc, a->children, 1);
        list.emplace_back(text(a->name), text(value));
        xmlFree(value);
    }
    return list;
}

std::vector<xmlNodePtr> children(xmlNodePtr element) {
    std::vector<xmlNodePtr> list;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        // Indentation shows up as text nodes between the elements; keeping element nodes only
        // makes the lists independent of the layout.
        if (child->type == XML_ELEMENT_NODE)
            list.push_back(child);
    }
    return list;
}

std::vector<std::string> childNames(xmlNodePtr element) {
    std::vector<std::string> names;
    for (xmlNodePtr child : children(element))
        names.push_back(text(child->name));
    return names;
}

// The only child element of that name.
xmlNodePtr child(xmlNodePtr element, const std::string& name) {
    // The checks are EXPECT because ASSERT can only be used in functions that return void. If the
    // name is not found, the failure is recorded and null is returned; with duplicates the last
    // one is returned.
    xmlNodePtr found = nullptr;
    for (xmlNodePtr c : children(element)) {
        if (text(c->name) == name) {
            EXPECT_EQ(found, nullptr) << "more than one " << name;
            found = c;
        }
    }
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}

std::vector<std::string> lineValues(xmlNodePtr notes) {
    std::vector<std::string> values;
    for (xmlNodePtr line : children(notes)) {
        EXPECT_EQ(text(line->name), "Line");
        // The text of a note is the first attribute of its Line element; at throws if there is
        // none, which fails the test instead of reading past the end.
        values.push_back(attributes(line).at(0).second);
    }
    return values;
}

TTestData reportTest() {
    TTestData test;
    fillExportTest(test);
    for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i) {
        TMeasurementData& m = *test.GetMeasurement(i);
        // Without the flag a measurement is left out of the report. The image names count from 1,
        // so the first measurement has Mag1.gif and Pha1.gif.
        m.Report = 1;
        m.ImageVaried = "Mag" + std::to_string(i + 1) + ".gif";
        m.ImagePhase = "Pha" + std::to_string(i + 1) + ".gif";
    }
    return test;
}

TXmlDocPtr filled(const TTestData& test, bool withNameplate, bool withSetups) {
    // The smart pointer owns the tree and get only lends it to FillReportXml, so nodes taken from
    // the document are valid only as long as the caller keeps the returned pointer.
    TXmlDocPtr document = NewReportDocument();
    EXPECT_TRUE(FillReportXml(test, document.get(), withNameplate, withSetups));
    return document;
}

}  // namespace

TEST(MeasurementReport, SavedFileStartsWithDeclarationAndStyleSheetInstruction) {
    // The extra parentheses keep the line from being parsed as a function declaration. The date
    // and time formats expected below are those of a default TFormatSettings.
    const ScopedFormatSettings settings((TFormatSettings()));
    TempDir dir;
    const std::string path = dir.file("Report.xml");
    ASSERT_TRUE(SaveReportXml(reportTest(), path, true, true));
    const std::string bytes = readFileBytes(path);
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // file. The expected text stops right after the opening quote of Creation because the time
    // changes on every run.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<?xml-stylesheet type=\"text/xsl\" href = \"MeasurementRep.xsl\"?>\n"
                          "<KYRODOC Name=\"QMX7702 Measurement Report Data\" Version=\"2.0\" Creation=\"",
                          0),
              0u)
        << bytes;
    // Picks up behind the creation time and also pins the line break and the indentation of the
    // first elements.
    EXPECT_NE(bytes.find("DateFormat=\"yyyy-mm-dd\" TimeFormat=\"hh:nn:ss\">\n  <DUTInfo>\n    <General "),
              std::string::npos)
        << bytes;
    // Markup characters in the data are escaped, not taken as markup.
    EXPECT_NE(bytes.find("Manufacturer=\"ACME &amp; Sons\""), std::string::npos);
    EXPECT_NE(bytes.find("Content=\"&lt;ONAN&gt;\""), std::string::npos);
}

TEST(MeasurementReport, EveryElementAndAttributeInOrder) {
    // Decimal comma and day-first dates, so that a number or date written without the regional
    // settings would stand out.
    const ScopedFormatSettings settings(commaSettings());
    TempDir dir;
    const std::string path = dir.file("Report.xml");
    ASSERT_TRUE(SaveReportXml(reportTest(), path, true, true));
    // The saved file is parsed again, so the checks see what a reader of the file gets, with
    // escapes such as &amp; already resolved. Blank nodes are dropped and network access is off.
    const TXmlDocPtr document(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    ASSERT_TRUE(document);

    xmlNodePtr root = xmlDocGetRootElement(document.get());
    EXPECT_EQ(text(root->name), "KYRODOC");
    // The attributes come as a list in document order, so the comparisons by index below also fix
    // their order.
    const Attributes rootAttributes = attributes(root);
    ASSERT_EQ(rootAttributes.size(), 5u);
    EXPECT_EQ(rootAttributes[0],
              (std::pair<std::string, std::string>{"Name", "QMX7702 Measurement Report Data"}));
    EXPECT_EQ(rootAttributes[1], (std::pair<std::string, std::string>{"Version", "2.0"}));
    EXPECT_EQ(rootAttributes[2].first, "Creation");
    TDateTime created = 0.0;
    // The creation time cannot be known beforehand. It is parsed with the same settings that wrote
    // it and has to lie within one minute of now, as dates count in days and 1 / 24 / 60 is a
    // minute.
    ASSERT_TRUE(TextToDateTime(rootAttributes[2].second, FormatSettings, created))
        << rootAttributes[2].second;
    EXPECT_LT(std::fabs(created - Now()), 1.0 / 24 / 60);
    EXPECT_EQ(rootAttributes[3], (std::pair<std::string, std::string>{"DateFormat", "dd.mm.yyyy"}));
    EXPECT_EQ(rootAttributes[4], (std::pair<std::string, std::string>{"TimeFormat", "hh:nn:ss"}));
    ASSERT_EQ(childNames(root), (std::vector<std::string>{"DUTInfo", "MeasurementList"}));

    xmlNodePtr dut = child(root, "DUTInfo");
    EXPECT_EQ(childNames(dut), (std::vector<std::string>{"General", "Auxiliary", "Notes"}));
    EXPECT_EQ(attributes(child(dut, "General")), (Attributes{{"Type", "T1"},
                                                             {"Built", "1999"},
                                                             {"SerialNumber", "S/N 7"},
                                                             {"Manufacturer", "ACME & Sons"},
                                                             {"Description", ""},
                                                             {"User", "U"},
                                                             {"Location", "L"},
                                                             {"InventoryNumber", "I"}}));
    xmlNodePtr auxiliary = child(dut, "Auxiliary");
    // All four auxiliary items are written even when they have neither title nor content, as Item2
    // shows.
    EXPECT_EQ(childNames(auxiliary), (std::vector<std::string>{"Item1", "Item2", "Item3", "Item4"}));
    EXPECT_EQ(attributes(child(auxiliary, "Item1")), (Attributes{{"Title", "Power"}, {"Content", "40 MVA"}}));
    EXPECT_EQ(attributes(child(auxiliary, "Item2")), (Attributes{{"Title", ""}, {"Content", ""}}));
    EXPECT_EQ(attributes(child(auxiliary, "Item4")),
              (Attributes{{"Title", "Cooling"}, {"Content", "<ONAN>"}}));
    EXPECT_EQ(lineValues(child(dut, "Notes")), (std::vector<std::string>{"n1", "n2"}));

    const std::vector<xmlNodePtr> measurements = children(child(root, "MeasurementList"));
    ASSERT_EQ(measurements.size(), 2u);

    // The first measurement has most of its fields filled in, which shows the regional format at
    // work: day-first date with time, and 55,5 for the oil temperature.
    xmlNodePtr first = measurements[0];
    EXPECT_EQ(attributes(first),
              (Attributes{{"Execution", "05.03.2024 14:30:00"}, {"InstrumentSN", "SN42"}}));
    EXPECT_EQ(childNames(first), (std::vector<std::string>{"Conditions", "Configurations", "ImageFile"}));
    // Numbers not given are empty; the temperature unit is not written.
    EXPECT_EQ(attributes(child(first, "Conditions")), (Attributes{{"Operator", "Ann"},
                                                                  {"Supervisor", "Bo, Jr."},
                                                                  {"JobNumber", "J\"7"},
                                                                  {"OilTemperature", "55,5"},
                                                                  {"AmbientTemperature", ""},
                                                                  {"AmbientHumidity", "40"}}));
    xmlNodePtr configurations = child(first, "Configurations");
    EXPECT_EQ(attributes(configurations), (Attributes{{"Voltage", "10"},
                                                      {"InputImpedance", "50"},
                                                      {"ZeroCalibration", "-1"},
                                                      {"SourceConnected", "H1"},
                                                      {"ReceiverConnected", "X1"},
                                                      {"Grounded", ""},
                                                      {"ShortCircuited", ""},
                                                      {"TapPosition", "5"}}));
    EXPECT_EQ(childNames(configurations), (std::vector<std::string>{"Stages", "Notes"}));
    const std::vector<xmlNodePtr> stages = children(child(configurations, "Stages"));
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(attributes(stages[0]), (Attributes{{"StartFrequency", "10"},
                                                 {"StopFrequency", "2000000"},
                                                 {"SweepMode", "Log"},
                                                 {"PointsPerSweep", "800"}}));
    EXPECT_EQ(lineValues(child(configurations, "Notes")), (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(attributes(child(first, "ImageFile")),
              (Attributes{{"Varied", "Mag1.gif"}, {"Phase", "Pha1.gif"}}));

    // The second measurement leaves much open. Attributes stay in place with empty values, so a
    // style sheet can count on finding them.
    xmlNodePtr second = measurements[1];
    EXPECT_EQ(attributes(second), (Attributes{{"Execution", "06.03.2024"}, {"InstrumentSN", ""}}));
    EXPECT_EQ(attributes(child(second, "Conditions")), (Attributes{{"Operator", ""},
                                                                   {"Supervisor", ""},
                                                                   {"JobNumber", ""},
                                                                   {"OilTemperature", ""},
                                                                   {"AmbientTemperature", ""},
                                                                   {"AmbientHumidity", ""}}));
    xmlNodePtr secondSetup = child(second, "Configurations");
    const Attributes secondAttributes = attributes(secondSetup);
    // Only the first three attributes are compared, as they are the ones whose numbers need
    // checking here. The impedance is written in full as 1000000, without an exponent or thousands
    // separator.
    EXPECT_EQ(secondAttributes[0], (std::pair<std::string, std::string>{"Voltage", "2,5"}));
    EXPECT_EQ(secondAttributes[1], (std::pair<std::string, std::string>{"InputImpedance", "1000000"}));
    EXPECT_EQ(secondAttributes[2], (std::pair<std::string, std::string>{"ZeroCalibration", "0"}));
    const std::vector<xmlNodePtr> secondStages = children(child(secondSetup, "Stages"));
    ASSERT_EQ(secondStages.size(), 2u);
    // The second stage is linear where the first measurement's was logarithmic, so both words for
    // the sweep mode are covered.
    EXPECT_EQ(attributes(secondStages[1]), (Attributes{{"StartFrequency", "1000"},
                                                       {"StopFrequency", "2000000"},
                                                       {"SweepMode", "Linear"},
                                                       {"PointsPerSweep", "50"}}));
    // The Notes element is present even without a line; child would report its absence.
    EXPECT_TRUE(children(child(secondSetup, "Notes")).empty());
    EXPECT_EQ(attributes(child(second, "ImageFile")),
              (Attributes{{"Varied", "Mag2.gif"}, {"Phase", "Pha2.gif"}}));
}

TEST(MeasurementReport, OptionsChooseNameplateAndSetups) {
    // The nameplate option decides on DUTInfo alone. The set-up option switches Conditions and
    // Configurations together, and the image reference stays in all four combinations.
    const struct {
        bool nameplate;
        bool setups;
        std::vector<std::string> rootChildren;
        std::vector<std::string> measurementChildren;
    } cases[] = {
        {true, true, {"DUTInfo", "MeasurementList"}, {"Conditions", "Configurations", "ImageFile"}},
        {true, false, {"DUTInfo", "MeasurementList"}, {"ImageFile"}},
        {false, true, {"MeasurementList"}, {"Conditions", "Configurations", "ImageFile"}},
        {false, false, {"MeasurementList"}, {"ImageFile"}},
    };
    const TTestData test = reportTest();
    for (const auto& c : cases) {
        // Adds the two options to the message of any failure inside the loop, including those
        // recorded in the helpers.
        SCOPED_TRACE(testing::Message() << "nameplate " << c.nameplate << ", setups " << c.setups);
        const TXmlDocPtr document = filled(test, c.nameplate, c.setups);
        xmlNodePtr root = xmlDocGetRootElement(document.get());
        EXPECT_EQ(childNames(root), c.rootChildren);
        for (xmlNodePtr measurement : children(child(root, "MeasurementList")))
            EXPECT_EQ(childNames(measurement), c.measurementChildren);
    }
}

TEST(MeasurementReport, OnlyMeasurementsFlaggedForTheReportInListOrder) {
    TTestData test = reportTest();
    // The copies are added at the end, so 2 repeats 0 and 3 repeats 1. Renaming the last one gives
    // the serial numbers SN42, empty, SN42 and last.
    for (std::int32_t i = 0; i < 2; ++i)
        test.AddMeasurementCopy(*test.GetMeasurement(i));
    test.GetMeasurement(3)->InstrumentSN = "last";
    const struct {
        std::vector<std::uint8_t> flags;
        std::vector<std::string> serials;
    } cases[] = {
        {{0, 0, 0, 0}, {}},
        {{1, 0, 0, 1}, {"SN42", "last"}},
        {{0, 1, 1, 0}, {"", "SN42"}},
    };
    for (const auto& c : cases) {
        // Every pass sets all four flags, so nothing carries over from the row before.
        for (std::int32_t i = 0; i < 4; ++i)
            test.GetMeasurement(i)->Report = c.flags[static_cast<std::size_t>(i)];
        const TXmlDocPtr document = filled(test, false, false);
        std::vector<std::string> serials;
        // The serial number is the second attribute of a measurement, after the execution date.
        for (xmlNodePtr m : children(child(xmlDocGetRootElement(document.get()), "MeasurementList")))
            serials.push_back(attributes(m).at(1).second);
        EXPECT_EQ(serials, c.serials);
    }
}

TEST(MeasurementReport, AnalysisModeWritesEveryMeasurementWithoutImages) {
    TTestData test = reportTest();
    // Taking the first measurement out of the report shows that analysis mode pays no attention to
    // the flag, since both are expected below.
    test.GetMeasurement(0)->Report = 0;
    const TXmlDocPtr document = NewReportDocument();
    xmlNodePtr parent =
        xmlNewDocNode(document.get(), nullptr, reinterpret_cast<const xmlChar*>("Curve"), nullptr);
    // Attaching the element as root passes it to the document, which frees it later.
    // WriteReportXml then adds its list under this parent, whatever the parent is called.
    xmlDocSetRootElement(document.get(), parent);
    ASSERT_TRUE(WriteReportXml(test.Measurements, parent, TReportMode::Analysis, true));
    const std::vector<xmlNodePtr> measurements = children(child(parent, "MeasurementList"));
    ASSERT_EQ(measurements.size(), 2u);
    for (xmlNodePtr m : measurements)
        EXPECT_EQ(childNames(m), (std::vector<std::string>{"Conditions", "Configurations"}));
}

TEST(MeasurementReport, OneStageElementPerStage) {
    // One and three stages tell a writer that handles the whole list from one that stops after the
    // first or always writes a fixed number.
    for (const std::size_t count : {1u, 3u}) {
        TMeasConfig config;
        config.SetStages(std::vector<TSweepStage>(count, TSweepStage{10.0, 100.0, 0, 11}));
        const TXmlDocPtr document = NewReportDocument();
        xmlNodePtr parent =
            xmlNewDocNode(document.get(), nullptr, reinterpret_cast<const xmlChar*>("M"), nullptr);
        xmlDocSetRootElement(document.get(), parent);
        // This overload takes a single configuration and puts its Configurations element straight
        // under the parent, without a measurement around it.
        ASSERT_TRUE(WriteReportXml(config, parent));
        EXPECT_EQ(children(child(child(parent, "Configurations"), "Stages")).size(), count);
    }
}

TEST(MeasurementReport, FillingReplacesWhatTheDocumentHeld) {
    // The earlier document has a different encoding and, at top level, an instruction, an old root
    // and a trailing comment, so each kind of leftover would be noticed.
    const std::string earlier = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><?old?><Old/><!--x-->";
    TXmlDocPtr document(
        xmlReadMemory(earlier.data(), static_cast<int>(earlier.size()), nullptr, nullptr, XML_PARSE_NONET));
    ASSERT_TRUE(document);
    ASSERT_TRUE(FillReportXml(reportTest(), document.get(), false, false));
    EXPECT_EQ(text(document->version), "1.0");
    EXPECT_EQ(text(document->encoding), "utf-8");
    // Only the root is left: no style-sheet instruction in a document that is rendered here.
    ASSERT_NE(document->children, nullptr);
    // First and last top-level node being the same means there is exactly one. The style-sheet
    // instruction belongs to the saved file; filling a document does not add it.
    EXPECT_EQ(document->children, document->last);
    EXPECT_EQ(text(xmlDocGetRootElement(document.get())->name), "KYRODOC");
    // Filling again does not add a second root.
    ASSERT_TRUE(FillReportXml(reportTest(), document.get(), true, false));
    EXPECT_EQ(document->children, document->last);
}

TEST(MeasurementReport, UnwritableTargetFailsAndLeavesNothingHalfWritten) {
    const TTestData test = reportTest();
    TempDir dir;
    // The folder does not exist, and saving must fail instead of creating it.
    EXPECT_FALSE(SaveReportXml(test, dir.file("missing/Report.xml"), true, true));
    const std::string readOnly = dir.file("Report.xml");
    writeFileBytes(readOnly, "previous");
    // Read-only for everyone, so the existing report must be refused as a target. If the mode
    // could not be set, the checks below would mean nothing, hence the ASSERT.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_FALSE(SaveReportXml(test, readOnly, true, true));
    EXPECT_EQ(readFileBytes(readOnly), "previous");
    // Counting the directory entries finds temporary files left behind: the read-only report has
    // to be the only one.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(MeasurementReport, ControlCharactersInTheTextsAreReplacedSoTheFileParses) {
    TTestData test = reportTest();
    // One control character each at the end of the nameplate text, at the start of a note and in
    // the set-up, so attributes from different parts of the report are covered.
    test.DUTInfo.Manufacturer = "Maker\x01";
    test.DUTInfo.Notes = {"\x02note"};
    test.GetMeasurement(0)->Config.TapPosition = "5\x1B";
    TempDir dir;
    const std::string path = dir.file("Report.xml");
    ASSERT_TRUE(SaveReportXml(test, path, true, true));
    const std::string saved = readFileBytes(path);
    // The bytes are parsed from memory with their length, under the encoding that the declaration
    // names. A single raw control character would make the parser return null.
    xmlDocPtr parsed = xmlReadMemory(saved.data(), static_cast<int>(saved.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    EXPECT_NE(parsed, nullptr) << saved;
    // Accepts null, so the line is fine even when the check above has failed.
    xmlFreeDoc(parsed);
    // The character is replaced by U+FFFD, whose UTF-8 bytes are EF BF BD, and not just dropped,
    // so a reader can see that something stood there.
    EXPECT_NE(saved.find("Maker\xEF\xBF\xBD"), std::string::npos);
}
