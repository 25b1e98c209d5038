/*
 * Tests which first lines identify a file type and how version texts are parsed and compared.
 * CompareVersions yields -1, 0 or 1, and nothing for text that is not a version, so callers must
 * handle three orders and a failure.
 */
#include "core/base/fileheaders.h"

#include <gtest/gtest.h>

#include <optional>

TEST(FileHeaders, AcceptExactlyTheKnownFirstLines) {
    EXPECT_TRUE(IsMeasurementFileHeader("QMX7702 Measurement Data"));
    EXPECT_TRUE(IsMeasurementFileHeader("QMX7701 Measurement Data"));
    EXPECT_FALSE(IsMeasurementFileHeader("qmx7702 measurement data"));
    // A trailing blank is enough to refuse the line; nothing is trimmed.
    EXPECT_FALSE(IsMeasurementFileHeader("QMX7702 Measurement Data "));
    EXPECT_TRUE(IsAnalysisFileHeader("QMX7702 Analysis Data"));
    EXPECT_TRUE(IsAnalysisFileHeader("QMX7701 Analysis Data"));
    EXPECT_FALSE(IsAnalysisFileHeader("QMX7702 Measurement Data"));
    EXPECT_TRUE(IsCalibrationFileHeader("QMX7702 Calibration Data"));
    EXPECT_FALSE(IsCalibrationFileHeader("QMX7701 Calibration Data"));
}

TEST(Versions, CompareNumericallyPartByPart) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"2.2", "2.10", -1},
        {"2.2", "2.2.0", 0},
        {"2.1", "2.0.9", 1},
        {"2.10", "2.9", 1},
        {"V2.2", "2.2", 0},
        {"3", "2.99", 1},
        {"2.2", "2.3", -1},
        // Parts after a pair of zeros still count.
        {"2.0.1", "2.0.2", -1},
        {"2.2.0.1", "2.2", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), std::optional<int>(c.expected)) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign, so one table checks both directions.
        EXPECT_EQ(CompareVersions(c.b, c.a), std::optional<int>(-c.expected)) << c.b << " vs " << c.a;
    }
}

TEST(Versions, TextThatIsNotAVersionCannotBeCompared) {
    for (const char* bad :
         {"2.x", "2..1", "2.2 beta", ".2", "1.2.3.4.5.6.7.8.9.10.11.12", "", "not a version", "V", " "})
        EXPECT_EQ(CompareVersions(bad, "2.2"), std::nullopt) << bad;
    // Eleven parts are still accepted, while the twelve in the list above are refused.
    EXPECT_EQ(CompareVersions("1.2.3.4.5.6.7.8.9.10.11", "1.2.3.4.5.6.7.8.9.10.12"), std::optional<int>(-1));
}

TEST(Versions, ParseFillsTheRequestedNumberOfParts) {
    std::vector<std::int32_t> parts{9, 9};
    ASSERT_TRUE(ParseVersion("V2.2", parts, 3));
    // The 3 yields four parts: 2.2 is padded to 2, 2, 0, 0, the old contents are gone, and five
    // parts do not fit.
    EXPECT_EQ(parts, (std::vector<std::int32_t>{2, 2, 0, 0}));
    EXPECT_FALSE(ParseVersion("1.2.3.4.5", parts, 3));
}
