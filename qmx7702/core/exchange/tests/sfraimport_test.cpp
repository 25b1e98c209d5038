/*
 * Runs ImportSfraFile on SFRA XML taken from a stored sample or built by sfraText and written into
 * a temporary folder. The accepting tests read the filled TTestData back field by field. The
 * refusing tests fill the target first, take a snapshot and expect an equal one after the failed
 * import, so a half-read file may not leave traces. The last argument of the import decides
 * whether curve points are stored, and the stage has to come out in both modes.
 */
#include "core/exchange/sfraimport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/document/tests/default_sweep_file.h"
#include "core/exchange/tests/import_target.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/temp_dir.h"

namespace {

// An SFRA file with this time stamp, range and these points.
std::string sfraText(const std::string& stamp, const std::string& start, const std::string& points) {
    // The stop frequency is fixed at 100, so a start of "10" describes a sweep from 10 to 100. The
    // arguments are pasted in unescaped, which means points has to arrive as finished markup.
    return "<sfraData><transformerNameplate/><apparatusLocation/><testOrganization/><testEquipment/>"
           "<testSetup><timeStamp>" +
           stamp + "</timeStamp><startFrequency>" + start +
           "</startFrequency><stopFrequency>100</stopFrequency><testSetting/></testSetup><data>" + points +
           "</data></sfraData>";
}

class SfraImport : public DefaultSweepFile {};

}  // namespace

TEST_F(SfraImport, FileWithOneTest) {
    TTestData test;
    // Set beforehand so that the empty User expected below proves the import overwrites old
    // nameplate values.
    test.DUTInfo.User = "emptied";
    ASSERT_TRUE(ImportSfraFile(test, dataFile("sfra-one-test.sfra"), true));
    EXPECT_NEAR(test.CreationDate, at(2017, 5, 3, 14, 22, 10), 1e-9);  // month first
    const TDUTInfo& dut = test.DUTInfo;
    EXPECT_EQ(dut.Manufacturer, "Westtrafo");
    EXPECT_EQ(dut.SerialNumber, "WT-55");
    EXPECT_EQ(dut.Type, "GSU");
    EXPECT_EQ(dut.Built, "2001");
    EXPECT_EQ(dut.Description, "spare unit");
    EXPECT_EQ(dut.Location, "Plant B");
    EXPECT_EQ(dut.User, "");
    // "tap 3, checked" stays one entry: a comma inside a note does not split it.
    EXPECT_EQ(dut.Notes, (std::vector<std::string>{"oil", "sampled", "tap 3, checked", "second"}));

    ASSERT_EQ(test.GetMeasurementCount(), 1);
    const TMeasurementData& m = *test.GetMeasurement(0);
    EXPECT_EQ(m.InstrumentSN, "SF-9");
    EXPECT_NEAR(m.DateTime, at(2017, 5, 3, 14, 22, 10), 1e-9);
    // NaN stands for a value the import did not get. It compares unequal even to itself, so
    // EXPECT_EQ could not test it.
    EXPECT_TRUE(std::isnan(m.Config.Voltage));
    EXPECT_EQ(m.Config.SourceConnected, "H1");
    EXPECT_EQ(m.Config.ReceiverConnected, "X1");
    EXPECT_EQ(m.Config.ShortCircuited, "X2-X3");
    EXPECT_EQ(m.Config.Grounded, "N");
    EXPECT_EQ(m.Config.TapPosition, "12 / C");
    // The range is given from high to low; the points are spaced unevenly.
    EXPECT_EQ(m.Config.Stages, (std::vector<TSweepStage>{{20, 2000000, 1, 3}}));
    ASSERT_EQ(m.GetPointCount(), 3);
    EXPECT_EQ(m.GetPoint(1)->Frequency, 200);
    EXPECT_EQ(m.GetPoint(1)->Magnitude, -6.25);
    EXPECT_EQ(m.GetPoint(1)->Phase, -45);
    EXPECT_TRUE(std::isnan(m.GetPoint(1)->U1) && std::isnan(m.GetPoint(1)->U2));
    EXPECT_EQ(m.GetPoint(2)->ProcessedPhase, 170);
    EXPECT_TRUE(std::isnan(m.Info.OilTemperature));
}

TEST_F(SfraImport, StageFromTheSetupAndSpacingFromThePoints) {
    TempDir dir;
    writeFileBytes(dir.file("f.sfra"), sfraText("12/31/2019 23:59:59", "10",
                                                "<p>10,0,0</p><p>20,0,0</p><p>30,0,0</p><p>40,0,0</p>"));
    TTestData test;
    ASSERT_TRUE(ImportSfraFile(test, dir.file("f.sfra"), false));
    // The range 10 to 100 comes from the setup although the points end at 40, while the count of 4
    // comes from the points even though none of them is stored.
    EXPECT_EQ(test.GetMeasurement(0)->Config.Stages, (std::vector<TSweepStage>{{10, 100, 1, 4}}));
    EXPECT_EQ(test.GetMeasurement(0)->GetPointCount(), 0);
    EXPECT_NEAR(test.CreationDate, at(2019, 12, 31, 23, 59, 59), 1e-9);

    // Importing again with data lets the even steps 10, 20, 30, 40 show, and the third stage value
    // turns from 1 to 0. Finding four points at index 0 also shows that the second import did not
    // add its measurement behind the first.
    ASSERT_TRUE(ImportSfraFile(test, dir.file("f.sfra"), true));
    EXPECT_EQ(test.GetMeasurement(0)->Config.Stages, (std::vector<TSweepStage>{{10, 100, 0, 4}}));
    EXPECT_EQ(test.GetMeasurement(0)->GetPointCount(), 4);
}

TEST_F(SfraImport, BrokenFilesFail) {
    // The first four inputs fail on structure: no text, an unclosed root, another root and a root
    // without children. The last one has a time stamp but neither a range nor data.
    const std::string cases[] = {
        "",
        "<sfraData>",
        "<Frameworx/>",
        "<sfraData/>",
        sfraText("2017-05-03 14:22:10", "10", ""),  // not month/day/year
        sfraText("13/03/2017 14:22:10", "10", ""),  // no month 13
        sfraText("05/03/2017 14:22:10", "ten", ""),
        sfraText("05/03/2017 14:22:10", "10", "<p>10,0</p>"),
        sfraText("05/03/2017 14:22:10", "10", "<p>10,0,x</p>"),
        "<sfraData><testSetup><timeStamp>05/03/2017 14:22:10</timeStamp></testSetup></sfraData>",
    };
    TempDir dir;
    TTestData test;
    // An empty target would hide a failed import that clears the document, so it starts out
    // filled.
    fillImportTarget(test);
    const std::string before = documentSnapshot(test);
    for (const std::string& text : cases) {
        writeFileBytes(dir.file("f.sfra"), text);
        EXPECT_FALSE(ImportSfraFile(test, dir.file("f.sfra"), true)) << text;
        EXPECT_EQ(documentSnapshot(test), before) << text;
    }
    // A point that fails after the nameplate was read leaves the document as it was too.
    writeFileBytes(dir.file("f.sfra"), sfraText("05/03/2017 14:22:10", "10", "<p>10,0,0</p><p>bad</p>"));
    EXPECT_FALSE(ImportSfraFile(test, dir.file("f.sfra"), true));
    EXPECT_EQ(documentSnapshot(test), before);
}

TEST_F(SfraImport, MorePointsThanASweepCountsAreRefused) {
    std::string points;
    // The frequencies run from 10 to 70009 in the same form that other tests accept, which leaves
    // the number of points as the reason for refusal.
    for (int i = 0; i < 70000; ++i)
        points += "<p>" + std::to_string(10 + i) + ",0,0</p>";
    TempDir dir;
    writeFileBytes(dir.file("f.sfra"), sfraText("05/03/2017 14:22:10", "10", points));
    TTestData test;
    fillImportTarget(test);
    const std::string before = documentSnapshot(test);
    // Leaving the points out does not lift the limit, because their count still goes into the
    // stage.
    for (const bool withData : {true, false}) {
        EXPECT_FALSE(ImportSfraFile(test, dir.file("f.sfra"), withData));
        EXPECT_EQ(documentSnapshot(test), before);
    }
}
