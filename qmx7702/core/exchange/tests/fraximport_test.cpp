/*
 * Checks the FRAX import from the smallest piece up: splitting a list, reading one data record,
 * then whole files with good, unusual and broken content. Most files are built as text by
 * fraxText, written into a temporary folder and imported into a TTestData. Failure tests look at
 * the result, and one also compares a snapshot of the document before and after. The last test
 * sends the same file through ImportFraxFile and through ReadFrax on the whole tree and compares
 * result, document and log, so a change to one way of reading has to be matched in the other.
 */
#include "core/exchange/fraximport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/exchange/importrules.h"
#include "core/document/tests/default_sweep_file.h"
#include "core/exchange/tests/import_target.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"

namespace {

// A FRAX file with one test of this name, these bands and this data (no "Data" when null).
std::string fraxText(const std::string& name, const std::string& bands, const char* data,
                     const std::string& timeFormat = " format=\"hh:nn:ss\"") {
    // The arguments are inserted without escaping, so a test can pass markup such as CDATA,
    // comments or character references in them. timeFormat brings its own leading blank, and an
    // empty one leaves the attribute out. Empty data still writes a "Data" element, which differs
    // from null: a test with an empty element is imported without points.
    return "<Frameworx><Nameplate><Date format=\"yyyy-mm-dd\">2018-06-12</Date><Time" + timeFormat +
           ">09:41:00</Time></Nameplate><Frax><TestRecord><Test><Name>" + name +
           "</Name><Date>2018-06-12</Date><Time>10:00:00</Time><System><Serial>S</Serial></System>"
           "<BandSettings>" +
           bands + "</BandSettings>" + (data ? std::string("<Data>") + data + "</Data>" : "") +
           "</Test></TestRecord></Frax></Frameworx>";
}

// The range covers two decades, yet the import takes the 10 points per decade unchanged as the
// number in the stage. The text "10<" occurs only once here, and a later test relies on that to
// replace the number.
const char* kBand =
    "<Band><StartFreq>20</StartFreq><StopFreq>2000</StopFreq><PointsDecade>10</PointsDecade>"
    "<Mode>Log</Mode></Band>";

// Used by the tests that import whole files; the tests of single texts and records do without it.
class FraxImport : public DefaultSweepFile {};

}  // namespace

// Empty text gives no item at all, while a lone delimiter gives two empty ones. A quote counts as
// such only at the start of an item; within one it is an ordinary character. With ";" as the
// delimiter a comma is plain text, so records divided by ";" can hold values divided by ",".
TEST(DelimitedText, SplitsAsTheImportFormatsWriteLists) {
    const struct {
        const char* text;
        char delimiter;
        std::vector<std::string> items;
    } cases[] = {
        {"", ',', {}},
        {"a,b", ',', {"a", "b"}},
        {" a , b ", ',', {"a", "b"}},
        {"a b\r\nc", ',', {"a", "b", "c"}},  // blanks and line breaks divide too
        {"\"a b, c\",d", ',', {"a b, c", "d"}},
        {"\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a;", ';', {"a", ""}},
        {"1,2;3,4", ';', {"1,2", "3,4"}},
        {",", ',', {"", ""}},
        {"a; ", ';', {"a"}},  // only a delimiter at the very end gives the empty item
        {"\"a\"\"b\",\"c\"\"d\"", ',', {"a\"b", "c\"d"}},  // each doubled quote in its own item
        {"\"open, to the end", ',', {"open, to the end"}},
        {"\"quoted\"rest", ',', {"quoted", "rest"}},
        {"in\"side", ',', {"in\"side"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedText(c.text, c.delimiter), c.items) << c.text;
}

// A record needs at least seven values: frequency, the two voltages, the ratio, two that are not
// read, and the phase in radians. The magnitude is 20 times the decimal logarithm of the ratio.
TEST(FraxLine, ValuesBecomeAPoint) {
    TData point;
    ASSERT_TRUE(ParseFraxLine(point, "1000, 2, 0.5, 1, 9, 9, 1.5707963267948966"));
    EXPECT_EQ(point.Frequency, 1000);
    EXPECT_EQ(point.U1, 2);
    EXPECT_EQ(point.U2, 0.5);
    EXPECT_EQ(point.Magnitude, 0);  // a ratio of 1 is 0 dB
    EXPECT_DOUBLE_EQ(point.Phase, 90);
    // The processed values start out equal to the raw ones.
    EXPECT_EQ(point.ProcessedMagnitude, point.Magnitude);
    EXPECT_EQ(point.ProcessedPhase, point.Phase);
    EXPECT_EQ(point.ProcessedU1, 2);
    // The same point is filled again, so the results also show that earlier values are
    // overwritten. A ratio of 0.01 gives 20 * -2 = -40 dB, and minus pi gives -180 degrees. The
    // letters in fifth and sixth place do no harm, as those values are not read.
    ASSERT_TRUE(ParseFraxLine(point, "10,1,1,0.01,x,y,-3.141592653589793"));
    EXPECT_DOUBLE_EQ(point.Magnitude, -40);
    EXPECT_DOUBLE_EQ(point.Phase, -180);

    // Quoted numbers read like plain ones, and values after the seventh are ignored.
    ASSERT_TRUE(ParseFraxLine(point, "\"100\",\"1\",\"1\",\"10\",x,y,\"0\",more,values"));
    EXPECT_EQ(point.Frequency, 100);
    EXPECT_DOUBLE_EQ(point.Magnitude, 20);

    // Too few values, text in place of a number, an empty phase and a number too large for a
    // double all fail. So does a ratio of zero or below, which has no logarithm.
    for (const char* broken : {"1,2,3,4,5,6", "1,2,3,zero,5,6,7", "a,2,3,4,5,6,7", "1,2,3,0,5,6,7",
                               "1,2,3,-1,5,6,7", "1,2,3,1e999,5,6,7", "1,2,3,4,5,6,\"\""})
        EXPECT_FALSE(ParseFraxLine(point, broken)) << broken;
}

TEST_F(FraxImport, FileWithThreeTestsOneWithoutData) {
    TTestData test;
    // The document is given a sequence item, which has to survive the import, and nameplate
    // entries that the file does not contain, which have to be emptied.
    test.Sequence.AddItem();
    test.DUTInfo.InventoryNumber = "emptied";
    test.DUTInfo.Notes = {"emptied"};
    ASSERT_TRUE(ImportFraxFile(test, dataFile("frax-three-tests.frax"), true));

    EXPECT_EQ(test.GetSequenceCount(), 1);
    // The creation date joins the date and the time of the nameplate. Times are counted in days,
    // so the tolerance of 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(test.CreationDate, at(2018, 6, 12, 9, 41), 1e-9);
    const TDUTInfo& dut = test.DUTInfo;
    EXPECT_EQ(dut.Manufacturer, "Nordtrafo");
    EXPECT_EQ(dut.SerialNumber, "NT-900");
    EXPECT_EQ(dut.Type, "ONAN 40 MVA");
    EXPECT_EQ(dut.Built, "1987");
    EXPECT_EQ(dut.Description, "after transport");
    EXPECT_EQ(dut.User, "Grid Co");
    EXPECT_EQ(dut.Location, "Substation 7");
    EXPECT_EQ(dut.InventoryNumber, "");
    EXPECT_TRUE(dut.Notes.empty());

    // The test without data is left out rather than kept empty, so index 1 below is the third test
    // of the file.
    ASSERT_EQ(test.GetMeasurementCount(), 2);
    const TMeasurementData& first = *test.GetMeasurement(0);
    EXPECT_NEAR(first.DateTime, at(2018, 6, 12, 10, 0, 5), 1e-9);
    EXPECT_EQ(first.InstrumentSN, "FX-123");
    EXPECT_EQ(first.Config.SourceConnected, "H1");
    EXPECT_EQ(first.Config.ReceiverConnected, "X1");
    // A value the file does not give is NaN, not zero, so it cannot be taken for a measured one.
    EXPECT_TRUE(std::isnan(first.Config.Voltage));
    EXPECT_EQ(first.Config.TapPosition, "");
    // Each band becomes a stage of start, stop, a mark that is 1 for logarithmic and 0 for linear,
    // and the number of points.
    EXPECT_EQ(first.Config.Stages, (std::vector<TSweepStage>{{20, 2000, 1, 100}, {2000, 20000, 0, 50}}));
    EXPECT_TRUE(std::isnan(first.Info.OilTemperature));
    // The value 1 is the one the CSV export writes as 50 Ω.
    EXPECT_EQ(first.Config.InputImpedance, 1);
    ASSERT_EQ(first.GetPointCount(), 3);
    EXPECT_EQ(first.GetPoint(0)->Magnitude, 0);
    EXPECT_DOUBLE_EQ(first.GetPoint(0)->Phase, 90);
    EXPECT_DOUBLE_EQ(first.GetPoint(1)->Magnitude, -20);
    EXPECT_DOUBLE_EQ(first.GetPoint(1)->Phase, -45);
    EXPECT_EQ(first.GetPoint(2)->Frequency, 2000);  // a quoted record stays whole
    EXPECT_DOUBLE_EQ(first.GetPoint(2)->Magnitude, 20);

    const TMeasurementData& third = *test.GetMeasurement(1);
    EXPECT_EQ(third.Config.SourceConnected, "H1");  // split at the first "-"
    EXPECT_EQ(third.Config.ReceiverConnected, "X1-Y");
    EXPECT_EQ(third.InstrumentSN, "FX-124");
    EXPECT_EQ(third.GetPointCount(), 1);  // the trailing ";" gives no point
}

TEST_F(FraxImport, NameWithoutDashAndImportWithoutPoints) {
    TempDir dir;
    // The data here is no valid record and would make the import fail if it were read; success
    // shows that it is left alone when no points are asked for.
    writeFileBytes(dir.file("f.frax"), fraxText("H1", kBand, "broken points are not read"));
    TTestData test;
    ASSERT_TRUE(ImportFraxFile(test, dir.file("f.frax"), false));
    const TMeasurementData& m = *test.GetMeasurement(0);
    // Without a "-" the whole name is the source and the receiver stays empty.
    EXPECT_EQ(m.Config.SourceConnected, "H1");
    EXPECT_EQ(m.Config.ReceiverConnected, "");
    EXPECT_EQ(m.GetPointCount(), 0);
    EXPECT_EQ(m.Config.Stages, (std::vector<TSweepStage>{{20, 2000, 1, 10}}));

    // A test without bands keeps no stage.
    writeFileBytes(dir.file("f.frax"), fraxText("H1", "", "1,1,1,1,0,0,0"));
    // The second import goes into the same document and replaces its list, so index 0 is now the
    // measurement of the second file.
    ASSERT_TRUE(ImportFraxFile(test, dir.file("f.frax"), true));
    EXPECT_TRUE(test.GetMeasurement(0)->Config.Stages.empty());
    EXPECT_EQ(test.GetMeasurement(0)->GetPointCount(), 1);
}

// An XML parser can deliver the text of one element in several pieces, split by CDATA, comments or
// character references. The pieces have to be joined before records are divided: in "3<!-- a note
// -->0" the frequency is 30, and reading piece by piece would give 3. Empty and blank records
// between delimiters are skipped.
TEST_F(FraxImport, DataInPiecesReadsAsOneText) {
    std::string many;  // a long list of records
    std::vector<double> manyFrequencies;
    for (int i = 1; i <= 40; ++i) {
        // The record for 40 ends with ";" too, which must not add a forty-first point.
        many += std::to_string(i) + ",1,1,1,0,0,0;";
        manyFrequencies.push_back(i);
    }
    const struct {
        std::string data;
        std::vector<double> frequencies;
    } cases[] = {
        {"20,1,1,1,0,0,0;;30,1,1,1,0,0,0; ;", {20, 30}},
        {"<![CDATA[20,1,1,1,0,0,0;]]>30,1,1,1,0,0,0", {20, 30}},
        {"20,1,1,1,0,0,0;3<!-- a note -->0,1,1,1,0,0,0", {20, 30}},
        {"20,1,1,1,0,0,0&#59;30,1,1,1,0,0,0", {20, 30}},
        {"", {}},
        {many, manyFrequencies},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFileBytes(dir.file("f.frax"), fraxText("H1-X1", kBand, c.data.c_str()));
        TTestData test;
        ASSERT_TRUE(ImportFraxFile(test, dir.file("f.frax"), true)) << c.data;
        const TMeasurementData& m = *test.GetMeasurement(0);
        // The count is asserted before the loop, because GetPoint would be asked for points that
        // do not exist if some were lost.
        ASSERT_EQ(m.GetPointCount(), static_cast<std::int32_t>(c.frequencies.size())) << c.data;
        for (std::size_t i = 0; i < c.frequencies.size(); ++i)
            EXPECT_EQ(m.GetPoint(static_cast<std::int32_t>(i))->Frequency, c.frequencies[i]) << c.data;
    }
}

TEST_F(FraxImport, NumbersFollowTheRegionalSeparator) {
    // The setting applies to the bands as well as the data, so "20,5" is read as 20.5 in both
    // places.
    ScopedFormatSettings comma(commaSettings());
    TempDir dir;
    // A decimal comma collides with the comma between values, so such numbers are quoted. Dividing
    // the text into records removes the outer quotes and leaves "20,5",1,1,"0,1",0,0,0; dividing
    // that at the commas gives seven values, the first 20,5 and the fourth 0,1. The ratio of 0.1
    // is -20 dB.
    writeFileBytes(dir.file("f.frax"), fraxText("H1-X1",
                                                "<Band><StartFreq>20,5</StartFreq><StopFreq>2000</StopFreq>"
                                                "<PointsDecade>10</PointsDecade><Mode>lin</Mode></Band>",
                                                // the record quoted whole, its own quotes doubled
                                                "\"\"\"20,5\"\",1,1,\"\"0,1\"\",0,0,0\""));
    TTestData test;
    ASSERT_TRUE(ImportFraxFile(test, dir.file("f.frax"), true));
    EXPECT_EQ(test.GetMeasurement(0)->Config.Stages.at(0), (TSweepStage{20.5, 2000, 0, 10}));
    EXPECT_EQ(test.GetMeasurement(0)->GetPoint(0)->Frequency, 20.5);
    EXPECT_DOUBLE_EQ(test.GetMeasurement(0)->GetPoint(0)->Magnitude, -20);
}

TEST_F(FraxImport, BrokenFilesFail) {
    // The cases built by fraxText differ from a file that imports in just one respect, so each
    // stands for one reason to refuse. A band fails on text in place of a number and on a count of
    // points that is not whole.
    const std::string cases[] = {
        "",
        "<Frameworx><Nameplate>",
        "<sfraData/>",
        "<Frameworx/>",
        fraxText("H1", kBand, "1,1,1,1,0,0,0", ""),                  // no time format
        fraxText("H1", kBand, "1,1,1,1,0,0,0", " format=\"yyyy\""),  // time not in that format
        fraxText("H1", kBand, "1,1,1,0,0,0,0"),                      // log of 0
        fraxText("H1", kBand, "1,1,1,1,0,0"),                        // six values
        fraxText("H1", "<Band><StartFreq>x</StartFreq></Band>", "1,1,1,1,0,0,0"),
        fraxText(
            "H1",
            "<Band><StartFreq>1</StartFreq><StopFreq>2</StopFreq><PointsDecade>1.5</PointsDecade></Band>",
            "1,1,1,1,0,0,0"),
        "<Frameworx><Nameplate><Date format=\"yyyy-mm-dd\">2018-06-12</Date><Time "
        "format=\"hh:nn\">09:41</Time>"
        "</Nameplate></Frameworx>",  // no test record
    };
    TempDir dir;
    for (const std::string& text : cases) {
        writeFileBytes(dir.file("f.frax"), text);
        // Each case gets a fresh document, so nothing from one import can affect the next.
        TTestData test;
        EXPECT_FALSE(ImportFraxFile(test, dir.file("f.frax"), true)) << text;
    }
}

TEST_F(FraxImport, AFailingTestEndsTheImportAndLeavesTheDocumentAsItWas) {
    const std::string good =
        "<Test><Name>A-B</Name><Date>2018-06-12</Date><Time>10:00:00</Time>"
        "<System><Serial>S</Serial></System><BandSettings/><Data>1,1,1,1,0,0,0</Data></Test>";
    // Its data has two values instead of seven, so it fails only when points are read.
    const std::string bad =
        "<Test><Name>C-D</Name><Date>2018-06-12</Date><Time>10:00:00</Time>"
        "<System><Serial>S</Serial></System><BandSettings/><Data>1,1</Data></Test>";
    const std::string noData =
        "<Test><Name>E-F</Name><Date>2018-06-12</Date><Time>10:00:00</Time>"
        "<System><Serial>S</Serial></System><BandSettings/></Test>";
    const auto file = [](const std::string& tests) {
        return "<Frameworx><Nameplate><Date format=\"yyyy-mm-dd\">2018-06-12</Date>"
               "<Time format=\"hh:nn:ss\">09:41:00</Time></Nameplate><Frax><TestRecord>" +
               tests + "</TestRecord></Frax></Frameworx>";
    };
    TempDir dir;
    TTestData test;
    fillImportTarget(test);
    // The snapshot is taken once and the same document serves all the failing imports, so a change
    // made by any of them would show.
    const std::string before = documentSnapshot(test);
    // In the first file a good test comes before the bad one, so measurements already read must
    // not reach the document when a later one fails. A file in which no test has data, or that has
    // no test at all, fails as well. In the last two the points per decade are 70000 and -1, both
    // outside the accepted range.
    for (const std::string& text :
         {file(good + bad + good), file(noData + noData), file(""),
          fraxText("A-B", std::string(kBand).replace(std::string(kBand).find("10<"), 2, "70000"), "1,1,1,1,0,0,0"),
          fraxText("A-B", std::string(kBand).replace(std::string(kBand).find("10<"), 2, "-1"), "1,1,1,1,0,0,0")}) {
        writeFileBytes(dir.file("f.frax"), text);
        EXPECT_FALSE(ImportFraxFile(test, dir.file("f.frax"), true)) << text;
        EXPECT_EQ(documentSnapshot(test), before) << text;
    }
    // Without points the bad data is never looked at.
    writeFileBytes(dir.file("f.frax"), file(good + bad + noData + good));
    EXPECT_TRUE(ImportFraxFile(test, dir.file("f.frax"), false));
    // Of the four tests the one without "Data" is left out even though no points are asked for,
    // which leaves three.
    EXPECT_EQ(test.GetMeasurementCount(), 3);
    EXPECT_EQ(test.GetMeasurement(0)->Config.SourceConnected, "A");
}

namespace {

// Imports the file as ImportFraxFile does, or from the whole tree, into a filled document; the
// result, the document after and the log lines it wrote.
struct ImportOutcome {
    // Holds what the two ways of reading are compared by.
    bool read = false;
    std::string document;
    std::string log;
};

// The old logs are removed first, so the text returned belongs to this import alone, and a fixed
// stamp keeps the time of day out of the lines. The log has to be closed before its files are read
// back.
ImportOutcome importLogged(const std::string& path, bool wholeTree) {
    const std::string logs = testFolders().config + "Logs/";
    std::filesystem::remove_all(logs);
    SetLogLineStampSource([] { return std::string("stamp"); });
    EXPECT_TRUE(OpenLogFile());
    TTestData test;
    fillImportTarget(test);
    test.GetMeasurement(0)->DateTime = 40000.25;  // made now, which would differ between the two
    ImportOutcome outcome;
    // The reading by the whole tree passes through ImportXmlFile with fixed names for the format;
    // they have to agree with those of ImportFraxFile, or the log lines would differ.
    outcome.read = wholeTree ? ImportXmlFile(path, "FRAX", "FRAX file",
                                             [&](xmlDocPtr document) { return ReadFrax(test, document, true); })
                             : ImportFraxFile(test, path, true);
    CloseLogFile();
    // An empty function is set again so that the fixed stamp does not reach later tests.
    SetLogLineStampSource({});
    outcome.document = documentSnapshot(test);
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        outcome.log += readFileBytes(entry.path().string());
    return outcome;
}

}  // namespace

// The cases do not say whether a file should be accepted, only that both ways treat it alike.
// Accepted and refused files are therefore mixed freely, and a new case needs no expected result.
TEST_F(FraxImport, ReadingATestAtATimeGivesWhatTheWholeTreeGives) {
    const std::string fixture = readFileBytes(dataFile("frax-three-tests.frax"));
    // Replaces the first match only, and the text has to be present: a failed find would make
    // replace throw. In nested calls the inner edit is done first, and the outer one searches its
    // result.
    const auto edited = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::size_t nameplateAt = fixture.find("<Nameplate>");
    // The 12 is the length of "</Nameplate>", so the closing tag is part of the piece cut out.
    const std::string nameplate = fixture.substr(nameplateAt, fixture.find("</Nameplate>") + 12 - nameplateAt);
    const std::string withoutNameplate = edited(fixture, nameplate, "");
    const std::string points = "<PointsDecade>100<";
    // Declares two entities whose content is markup, one holding a "Name" element and the other a
    // whole nameplate. Cases that refer to them check that neither is taken for an element of the
    // place where the reference stands.
    const std::string entities =
        "<!DOCTYPE Frameworx [<!ENTITY name \"<Name>E-F</Name>tail\">"
        "<!ENTITY plate \"<Nameplate><Manufacturer>Other</Manufacturer></Nameplate>\">]>";
    const std::string cases[] = {
        fixture,
        edited(withoutNameplate, "</Frameworx>", nameplate + "</Frameworx>"),  // the nameplate last
        edited(fixture, "<Frax>", "<Frax><Other/>"),
        edited(fixture, "</TestRecord>", "</TestRecord><TestRecord><Test/></TestRecord>"),  // not read
        edited(fixture, "</Frax>", "</Frax><Frax/><Nameplate/>"),                          // not read
        edited(fixture, "<Frameworx>", "<!-- x --><?pi x?><Frameworx xmlns:p=\"urn:p\"><p:Frax/>"),
        edited(fixture, "<Year>1987", "<Year><![CDATA[19<8>]]>&#55;"),
        edited(edited(fixture, "<TestRecord>", "<Unread>"), "</TestRecord>", "</Unread>"),
        edited(fixture, "<Frameworx>", "<p:Frameworx>"),  // a prefix not declared
        edited(fixture, "</Frameworx>", "</Frameworx><x/>"),
        // Text and other nodes around the elements read, which the one pass leaves out or frees.
        edited(edited(edited(fixture, "<Test>", "<Test>loose<![CDATA[ cdata ]]>"), "<Frax>", "<Frax>frax text"),
               "<Nameplate>", "<Nameplate>plate text"),
        edited(edited(fixture, "</Test>", "</Test>between<!-- c --><?pi x?>"), "<TestRecord>", "<TestRecord>r"),
        edited(fixture, "<Name>H1-X1", "<Name> <!-- c --> H1<![CDATA[-]]>X1 "),  // every piece of a text read
        edited(fixture, "<Manufacturer>", "<Manufacturer> <?pi x?>"),
        edited(fixture, "</TestRecord>", "</TestRecord>after<Other><Test>t</Test>text</Other>"),
        edited(fixture, "<Serial>", "<Test><Name>deeper</Name></Test><Serial>"),
        edited(edited(fixture, "<Frameworx>", "<!DOCTYPE Frameworx [<!ENTITY w \"H2\">]><Frameworx>"), "<Name>H1</Name>",
               "<Name>&w;-X&#50;</Name>"),
        // Elements of an entity's content belong to the entity, not to where it is referred to.
        edited(edited(edited(fixture, "<Frameworx>", entities + "<Frameworx>"), "<Test>", "&plate;<Test>&name;"),
               "<Manufacturer>", "<Manufacturer>&name;"),
        edited(edited(fixture, "<Frameworx>", entities + "<Frameworx>"), "<Nameplate>", "&plate;<Nameplate>"),
        edited(fixture, points, "<PointsDecade>70000<"),  // refused with a log line of its own
        edited(fixture, points, "<PointsDecade>x<"),
        edited(fixture, nameplate, "<Nameplate/>"),
        withoutNameplate,
        fixture.substr(0, fixture.size() / 2),
        "",
        "<Frameworx/>",
        "<Other/>",
    };
    TempDir dir;
    for (const std::string& text : cases) {
        writeFileBytes(dir.file("f.frax"), text);
        // Both calls read the same file but fill a document of their own, and each starts with an
        // empty log folder.
        const ImportOutcome inOnePass = importLogged(dir.file("f.frax"), false);
        const ImportOutcome fromTheTree = importLogged(dir.file("f.frax"), true);
        EXPECT_EQ(inOnePass.read, fromTheTree.read) << text;
        EXPECT_EQ(inOnePass.document, fromTheTree.document) << text;
        EXPECT_EQ(inOnePass.log, fromTheTree.log) << text;
    }
    // The comparison saw documents read and log lines written.
    EXPECT_TRUE(importLogged(dataFile("frax-three-tests.frax"), false).read);
    // The file still holds the last case, "<Other/>", whose wrong root is refused with a log line.
    // Without these two checks the comparison would also pass if nothing were ever read or logged.
    EXPECT_NE(importLogged(dir.file("f.frax"), false).log, "");
}

