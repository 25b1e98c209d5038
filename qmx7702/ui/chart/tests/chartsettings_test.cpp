/*
 * Checks that the chart settings survive the settings file and that their colours reach the legend
 * swatches. The values are globals: LoadChartSettings fills them from an ini file,
 * SaveChartSettings writes them back, and the swatch painters read them. The scheme has to be
 * known before the colours are loaded, because it selects the defaults for missing colour keys.
 * The load tests therefore put odd values into the globals first, and the swatch tests paint over
 * a marker colour and compare pixels.
 */
#include "ui/chart/chartsettings.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "core/base/inifile.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/legendswatch.h"

namespace {

// Puts the globals to values no default has, so a load that skips a key shows.
void scramble() {
    // The tables have schemes 0 and 1 only, so 7 must be replaced by a load before it is used as
    // an index.
    ChartBackground = 7;
    MeasurementCurveColor = 0x00ABCDEF;
    AnalysisCurveColors.fill(0x00ABCDEF);
    ScreenshotType = 9;
}

// The globals outlive each test; every test starts from the built-in defaults.
class ChartSettings : public testing::Test {
  protected:
    // The file does not exist, so every key is missing and gets its default.
    void SetUp() override { LoadChartSettings(TIniFile(dir.file("none.ini"))); }
    TempDir dir;
};

TEST(ChartColors, SchemesAndCurveDefaultsKeepTheSettingsFileByteOrder) {
    // Red is in the lowest byte: 0x12, 0x34, 0x56 becomes 0x563412, the reverse of Qt's order.
    EXPECT_EQ(RGBColor(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(ToQColor(0x00563412u), QColor(0x12, 0x34, 0x56));
    // The alpha value 0x80 is dropped, as the stored colour has no place for it.
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56, 0x80)), 0x00563412u);

    EXPECT_EQ(ColorSchemes[0].Background, 0x000000u);
    EXPECT_EQ(ColorSchemes[0].Text, 0xFFFFFFu);
    EXPECT_EQ(ColorSchemes[1].Background, 0xFFFFFFu);
    EXPECT_EQ(ColorSchemes[1].MinorGrid, RGBColor(232, 232, 232));
    EXPECT_EQ(DefaultCurveColors[0][1], RGBColor(255, 80, 80));
    EXPECT_EQ(DefaultCurveColors[1][7], RGBColor(0, 128, 192));
    EXPECT_EQ(DefaultCurveColors[0][9], DefaultCurveColors[1][9]);
}

TEST_F(ChartSettings, AnEmptyFileGivesTheBlackSchemeAndItsColours) {
    EXPECT_EQ(ChartBackground, 0);
    EXPECT_EQ(MeasurementCurveColor, RGBColor(0, 255, 0));
    EXPECT_EQ(AnalysisCurveColors, DefaultCurveColors[0]);
    EXPECT_EQ(ScreenshotType, 0);
}

TEST_F(ChartSettings, SaveThenLoadGivesBackEveryValueUnderItsKeyInOrder) {
    ChartBackground = 1;
    MeasurementCurveColor = RGBColor(0, 128, 192);
    // The index goes into the red byte, so all the curves differ and two swapped keys would show.
    for (std::size_t i = 0; i < AnalysisCurveColors.size(); ++i)
        AnalysisCurveColors[i] = RGBColor(static_cast<std::uint8_t>(i), 1, 200);
    ScreenshotType = 1;
    // A copy is needed because scramble() overwrites the array.
    const auto saved = AnalysisCurveColors;
    {
        // The block ends the writing object's life before the file is read again, so the values
        // checked below come from the disk.
        TIniFile ini(dir.file("QMX7702.ini"));
        ASSERT_TRUE(SaveChartSettings(ini));
        ASSERT_TRUE(ini.UpdateFile());
    }
    scramble();
    const TIniFile ini(dir.file("QMX7702.ini"));
    LoadChartSettings(ini);

    EXPECT_EQ(ChartBackground, 1);
    EXPECT_EQ(MeasurementCurveColor, RGBColor(0, 128, 192));
    EXPECT_EQ(AnalysisCurveColors, saved);
    EXPECT_EQ(ScreenshotType, 1);
    // Colours are stored as decimal numbers: 192 * 65536 + 128 * 256 + 0 = 12615680.
    EXPECT_EQ(ini.ReadString("Main", "CurveColorForMeasurement", ""), "12615680");
    // The keys count from 1 and the array from 0, so key 10 holds element 9, whose red is 9.
    EXPECT_EQ(ini.ReadString("Main", "CurveColorForAnalysis10", ""), std::to_string(RGBColor(9, 1, 200)));
    const std::vector<std::string> keys = {
        "ChartBackgroundColor",   "CurveColorForMeasurement", "CurveColorForAnalysis1",
        "CurveColorForAnalysis2", "CurveColorForAnalysis3",   "CurveColorForAnalysis4",
        "CurveColorForAnalysis5", "CurveColorForAnalysis6",   "CurveColorForAnalysis7",
        "CurveColorForAnalysis8", "CurveColorForAnalysis9",   "CurveColorForAnalysis10",
        "ScreenshotType"};
    // Compares the order in the file too, so a reordered save fails here.
    EXPECT_EQ(ini.ReadSection("Main"), keys);
}

TEST_F(ChartSettings, ColourDefaultsFollowTheSchemeJustRead) {
    // Only the scheme and the third curve are stored. 255 sets just the low byte, which is pure
    // red, and the other colours must come from the defaults of scheme 1, not 0.
    writeFileBytes(dir.file("QMX7702.ini"),
                   "[Main]\r\nChartBackgroundColor=1\r\nCurveColorForAnalysis3=255\r\n");
    scramble();
    LoadChartSettings(TIniFile(dir.file("QMX7702.ini")));
    EXPECT_EQ(ChartBackground, 1);
    // The measurement curve has no default of its own here; it shares the first analysis curve's.
    EXPECT_EQ(MeasurementCurveColor, DefaultCurveColors[1][0]);
    EXPECT_EQ(AnalysisCurveColors[0], DefaultCurveColors[1][0]);
    EXPECT_EQ(AnalysisCurveColors[2], RGBColor(255, 0, 0));
    EXPECT_EQ(AnalysisCurveColors[9], DefaultCurveColors[1][9]);
    EXPECT_EQ(ScreenshotType, 0);
}

TEST_F(ChartSettings, ASchemeOutsideTheTablesIsHeldToThem) {
    struct Case {
        const char* stored;
        std::uint8_t scheme;
    };
    // Numbers are held to 0..1 and text that is no number gives 0. 256 and 65536 have a low byte
    // of 0, so they come out as 1 only if the limit is applied before the value is narrowed to a
    // byte.
    for (const Case& c : {Case{"-1", 0}, Case{"2", 1}, Case{"256", 1}, Case{"65536", 1}, Case{"black", 0}}) {
        writeFileBytes(dir.file("QMX7702.ini"),
                       std::string("[Main]\r\nChartBackgroundColor=") + c.stored + "\r\n");
        scramble();
        LoadChartSettings(TIniFile(dir.file("QMX7702.ini")));
        EXPECT_EQ(ChartBackground, c.scheme) << c.stored;
        EXPECT_EQ(MeasurementCurveColor, DefaultCurveColors[c.scheme][0]) << c.stored;

        // Painting looks the scheme up in the table. Without a bar, the pixel at (3, 3) is plain
        // background.
        QImage swatch(8, 8, QImage::Format_RGB32);
        PaintMeasurementCurveSwatch(swatch, true, false);
        EXPECT_EQ(FromQColor(swatch.pixelColor(3, 3)), ColorSchemes[c.scheme].Background) << c.stored;
    }
}

// Swatches: the expected rectangles are written out, not derived, so that an edge off by one shows.
struct SwatchCase {
    int width, height;
    bool enabled, withBar;
    QRect bar;  // empty when no bar is expected
};

// The alpha is FF because pixel() reports an RGB32 image as opaque, so an unpainted pixel compares
// equal to this value.
constexpr QRgb untouched = 0xFF123456;

void expectSwatch(const QImage& image, const SwatchCase& c, QRgb background, QRgb curve) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb expected = untouched;
            // The bar is tested first because it lies inside the background. The background leaves
            // one pixel free at the left and top and two at the right and bottom: in 16 x 10 it
            // covers x 1..13 and y 1..7.
            if (c.bar.contains(x, y))
                expected = curve;
            else if (x >= 1 && y >= 1 && x < c.width - 2 && y < c.height - 2)
                expected = background;
            ASSERT_EQ(image.pixel(x, y), expected)
                << c.width << "x" << c.height << " enabled " << c.enabled << " bar " << c.withBar << " at ("
                << x << ", " << y << ")";
        }
    }
}

TEST_F(ChartSettings, SwatchesArePaintedPixelExact) {
    // Odd sizes show how the bar is rounded into place. A disabled swatch has no bar even when one
    // is asked for, and at 3 x 3 the background's range is empty, so nothing is painted.
    const SwatchCase cases[] = {
        {16, 10, true, true, QRect(QPoint(4, 4), QPoint(11, 5))},
        {15, 9, true, true, QRect(QPoint(3, 3), QPoint(10, 4))},
        {25, 13, true, true, QRect(QPoint(6, 5), QPoint(17, 6))},
        {16, 10, true, false, QRect()},
        {16, 10, false, true, QRect()},
        {3, 3, false, false, QRect()},
    };
    const TColor colour = RGBColor(255, 80, 80);
    for (std::uint8_t scheme : {0, 1}) {
        ChartBackground = scheme;
        for (const SwatchCase& c : cases) {
            QImage image(c.width, c.height, QImage::Format_RGB32);
            image.fill(untouched);
            PaintLegendSwatch(image, c.enabled, c.withBar, colour);
            // The disabled grey is the same in both schemes; only an enabled swatch follows
            // ChartBackground.
            const QRgb background =
                c.enabled ? ToQColor(ColorSchemes[scheme].Background).rgb() : qRgb(224, 224, 224);
            expectSwatch(image, c, background, ToQColor(colour).rgb());
        }
    }
}

TEST_F(ChartSettings, CurveSwatchesTakeTheSettingsColours) {
    ChartBackground = 1;
    MeasurementCurveColor = RGBColor(1, 2, 3);
    AnalysisCurveColors[0] = RGBColor(10, 20, 30);
    AnalysisCurveColors[9] = RGBColor(100, 110, 120);
    // Inside the bar of a 16 x 10 swatch, which covers x 4..11 and y 4..5.
    const QPoint onBar(8, 5);
    struct Case {
        int n;  // 0: the measurement curve
        QRgb expected;
    };
    // Analysis curves are numbered from 1, so 1 takes element 0 and 10 takes element 9.
    for (const Case& c : {Case{0, qRgb(1, 2, 3)}, Case{1, qRgb(10, 20, 30)}, Case{10, qRgb(100, 110, 120)}}) {
        QImage image(16, 10, QImage::Format_RGB32);
        image.fill(untouched);
        if (c.n == 0)
            PaintMeasurementCurveSwatch(image, true, true);
        else
            PaintAnalysisCurveSwatch(image, true, true, c.n);
        EXPECT_EQ(image.pixel(onBar), c.expected) << c.n;
    }
    // The numbers just outside 1..10 must leave the image as it was rather than read beyond the
    // array.
    for (int n : {0, 11}) {
        QImage image(16, 10, QImage::Format_RGB32);
        image.fill(untouched);
        PaintAnalysisCurveSwatch(image, true, true, n);
        EXPECT_EQ(image.pixel(onBar), untouched) << "no curve " << n;
    }
}

}  // namespace
