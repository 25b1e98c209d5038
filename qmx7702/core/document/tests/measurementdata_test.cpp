/*
 * Checks a single measurement, which joins conditions, set-up and points, and the series that owns
 * such measurements. A measurement copies the conditions it is made from and uses its own set-up
 * when it calculates impedance. The series hands out pointers to its measurements; these stay
 * valid when a neighbour is deleted or the series is moved, whereas copying makes new
 * measurements. Indices outside the series yield null or do nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/document/measurementdataseries.h"

namespace {

TMeasConfig terminals(const std::string& source, const std::string& receiver) {
    TMeasConfig config;
    config.SourceConnected = source;
    config.ReceiverConnected = receiver;
    return config;
}

}  // namespace

TEST(MeasurementData, TitleIsTheLeadingTerminalTextsOrTheNumber) {
    struct Case {
        std::string source;
        std::string receiver;
        std::int32_t number;
        std::string title;
    };
    // Each terminal text is trimmed and then cut to six characters, so "H1 winding" becomes "H1
    // win". The number is used only when both texts are blank after trimming; with one of them
    // filled, the arrow stays and the other side is empty. In the last row the six characters kept
    // take twelve bytes in UTF-8, so a cut at six bytes would leave three.
    const Case cases[] = {
        {"H1 winding", "X1", 1, "H1 win -> X1"},
        {"", "", 3, "3"},
        {"  \t", " ", 12, "12"},
        {"  H1  ", "", 4, "H1 -> "},
        {"", "X1 low side", 5, " -> X1 low"},
        // Six characters, not six bytes.
        {"Ωμ°äöüß", "X", 6, "Ωμ°äöü -> X"},
    };
    for (const Case& c : cases) {
        TMeasurementData measurement(TMeasInfo{}, terminals(c.source, c.receiver));
        EXPECT_EQ(measurement.GetTitle(c.number), c.title) << c.source << " / " << c.receiver;
    }
}

TEST(MeasurementData, NewFromConditionsCopiesThemAndStartsEmpty) {
    TMeasInfo info;
    info.Operator = "A. Smith";
    TMeasConfig config = terminals("H1", "X1");
    config.Stages = {{100.0, 1000.0, 0, 11}};

    TMeasurementData measurement(info, config);
    // Both originals are changed after construction, so the checks below pass only if the
    // measurement holds copies.
    info.Operator = "changed";
    config.Stages.clear();

    EXPECT_EQ(measurement.Info.Operator, "A. Smith");
    ASSERT_EQ(measurement.Config.Stages.size(), 1U);
    EXPECT_EQ(measurement.Config.Stages[0].PointsPerSweep, 11);
    EXPECT_EQ(measurement.GetPointCount(), 0);
    EXPECT_EQ(measurement.Report, 0);
    EXPECT_TRUE(measurement.InstrumentSN.empty());
    EXPECT_GT(measurement.DateTime, 40000.0);  // taken now, not at day zero
}

TEST(MeasurementData, CopiesOwnTheirPoints) {
    TMeasurementData source;
    source.AddPoint(10.0, -20.0, 5.0, 1.0, 0.1);
    source.Report = 1;
    source.ImageVaried = "MR_1_M.svg";

    TMeasurementData copy(source);
    copy.GetPoint(0)->Magnitude = 3.0;
    copy.AddPoint(20.0, 0.0, 0.0, 1.0, 1.0);

    EXPECT_EQ(source.GetPointCount(), 1);
    EXPECT_EQ(source.GetPoint(0)->Magnitude, -20.0);
    EXPECT_EQ(copy.Report, 1);
    EXPECT_EQ(copy.ImageVaried, "MR_1_M.svg");
    // The copy has two points, so index 2 is the first one past its end.
    EXPECT_EQ(copy.GetPoint(2), nullptr);
}

TEST(MeasurementData, ImpedanceFollowsTheInputTerminationOfItsSetUp) {
    TMeasurementData measurement;
    measurement.AddPoint(1000.0, -20.0, 0.0, 1.0, 0.1);
    // CalcImpedance reads the processed gain, which still has its default of 0 dB after AddPoint;
    // this step brings in the -20 dB.
    measurement.ResetProcessed();

    measurement.Config.InputImpedance = 1;
    measurement.CalcImpedance();
    // A gain of -20 dB is a ratio of 10, so the 50 ohm input gives 50 * 9 = 450 ohm, and the 1
    // megohm input below gives 1e6 * 9 = 9e6.
    EXPECT_DOUBLE_EQ(measurement.GetLastPoint()->Impedance, 450.0);

    measurement.Config.InputImpedance = 0;
    // The setting is looked up at each call, so a changed termination takes effect only once the
    // impedance is calculated again.
    measurement.CalcImpedance();
    EXPECT_DOUBLE_EQ(measurement.GetLastPoint()->Impedance, 9e6);
}

TEST(MeasurementDataSeries, IndicesOutOfRangeAreNullAndIgnored) {
    TMeasurementDataSeries series;
    EXPECT_EQ(series.GetLast(), nullptr);
    // Deleting from an empty series does nothing, so the first Add below still returns index 0.
    series.DeleteLast();

    EXPECT_EQ(series.Add(TMeasInfo{}, terminals("A", "")), 0);
    EXPECT_EQ(series.Add(TMeasInfo{}, terminals("B", "")), 1);
    for (const std::int32_t index : {-1, 2})
        EXPECT_EQ(series.GetItem(index), nullptr) << index;
    series.Delete(2);
    series.Delete(-1);
    EXPECT_EQ(series.GetCount(), 2);

    TMeasurementData* kept = series.GetItem(1);
    // Index 1 becomes index 0, but the object keeps its address: pointers survive the deletion of
    // another measurement, indices do not.
    series.Delete(0);
    EXPECT_EQ(series.GetItem(0), kept);  // the others stay where they are
    EXPECT_EQ(series.GetLast()->Config.SourceConnected, "B");
}

TEST(MeasurementDataSeries, ReportCountAndCopiesAreOwnedPerSeries) {
    TMeasurementDataSeries series;
    for (int i = 0; i < 3; ++i)
        series.Add(TMeasInfo{}, TMeasConfig{});
    series.GetItem(0)->Report = 1;
    series.GetItem(2)->Report = 1;
    EXPECT_EQ(series.GetReportCount(), 2);

    TMeasurementDataSeries copy(series);
    // The copy loses one marked measurement and gains another: 2 - 1 + 1 = 2 marked among 4. The
    // series it came from keeps 2 among 3, which shows that neither marks nor measurements are
    // shared.
    copy.GetItem(0)->Report = 0;
    copy.AddCopy(*series.GetItem(2));
    EXPECT_EQ(series.GetReportCount(), 2);
    EXPECT_EQ(series.GetCount(), 3);
    EXPECT_EQ(copy.GetReportCount(), 2);
    EXPECT_EQ(copy.GetCount(), 4);
}

TEST(MeasurementDataSeries, AssignedSeriesKeepTheirMeasurementsInPlace) {
    TMeasurementDataSeries source;
    source.Add(TMeasInfo{}, terminals("A", ""));
    source.Add(TMeasInfo{}, terminals("B", ""));
    const TMeasurementData* kept = source.GetItem(1);

    TMeasurementDataSeries target;
    target.Add(TMeasInfo{}, terminals("old", ""));
    // A move hands over the measurements themselves, so the pointer taken from the source is now
    // found in the target, and the old measurement there is gone.
    target = std::move(source);
    EXPECT_EQ(target.GetItem(1), kept);
    EXPECT_EQ(target.GetLast()->Config.SourceConnected, "B");

    // The moved-from series is empty and takes new measurements; a copy assigned over a series
    // replaces its measurements with copies of its own.
    source.Add(TMeasInfo{}, terminals("C", ""));
    target = source;
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_NE(target.GetLast(), source.GetLast());
    EXPECT_EQ(target.GetLast()->Config.SourceConnected, "C");
    // A cleared series can be filled again, and GetLast then follows the new measurement.
    target.Clear();
    target.Add(TMeasInfo{}, terminals("D", ""));
    EXPECT_EQ(target.GetLast()->Config.SourceConnected, "D");
}
