/*
 * Checks that a chart drawn through a callback comes out right as an image and as BMP, GIF, JPEG
 * and SVG files. One sample drawing goes through the renderer or a writer into a temporary folder,
 * is read back with Qt's own readers, and is judged by its size and by a pixel on the curve whose
 * colour is known. Further tests feed the GIF writer images with few and many colours, and give
 * the writers targets and images they must refuse.
 */
#include "ui/chart/chartimagefiles.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QPainterPath>
#include <QSvgRenderer>
#include <filesystem>
#include <functional>
#include <set>

#include "core/tests/support/temp_dir.h"

namespace {

const QSize chartSize(240, 160);
const QColor curveColour(255, 80, 80);
const QColor gridColour(216, 216, 216);
// Lies between the grid lines at x = 100 and x = 140, and away from the text at the top left, so
// only the curve colours this pixel.
const QPoint onCurve(120, 80);  // the middle of the curve's horizontal run

// A chart-like picture: a smoothed grid, text and a curve three pixels wide whose middle run lies
// on row 80, so its centre line is exactly the curve colour.
void drawChart(QPainter& painter, const QRect& target) {
    // With smoothing on, the pen of width 3 around y = 80 spans 78.5 to 81.5. Row 80 is covered in
    // full and keeps the pure colour, while the outer rows blend with what is below.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(gridColour, 1));
    // The half pixel centres a line of width 1 on its pixel column, so it is not spread over two
    // columns.
    for (int x = target.left() + 20; x < target.right(); x += 40)
        painter.drawLine(QPointF(x + 0.5, target.top()), QPointF(x + 0.5, target.bottom()));
    painter.setPen(Qt::black);
    painter.drawText(target.adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, "Frequency [Hz]");
    QPainterPath curve;
    curve.moveTo(target.left() + 10, target.bottom() - 10);
    curve.lineTo(target.left() + 60, target.top() + 80);
    curve.lineTo(target.right() - 60, target.top() + 80);
    curve.lineTo(target.right() - 10, target.top() + 20);
    painter.setPen(QPen(curveColour, 3));
    painter.drawPath(curve);
}

// Counts exact pixel values, so two shades that differ by one step in one channel count as two.
int distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// A file that cannot be decoded gives a null image, which then fails the callers' comparison of
// size or content.
QImage readBack(const std::string& path, const char* format) {
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), format) << path;
    return reader.read();
}

TEST(ChartImageFiles, RenderingFillsTheSizeOnWhite) {
    const QImage image = RenderChartImage(drawChart, chartSize);
    EXPECT_EQ(image.size(), chartSize);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // Nothing is drawn in this corner: the last grid line is at x = 220 and the curve ends at
    // (229, 20). It therefore shows the background.
    EXPECT_EQ(image.pixelColor(chartSize.width() - 2, chartSize.height() - 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(onCurve), curveColour);
    EXPECT_GT(distinctColours(image), 3) << "the picture should hold smoothed edges";
}

TEST(ChartImageFiles, BitmapAndGifKeepTheCurveColourExactly) {
    TempDir dir;
    const QImage image = RenderChartImage(drawChart, chartSize);
    std::string error;
    ASSERT_TRUE(WriteBitmapFile(image, dir.file("chart.bmp"), error)) << error;
    ASSERT_TRUE(WriteGifFile(image, dir.file("chart.gif"), error)) << error;
    ASSERT_TRUE(WriteJpegFile(image, dir.file("chart.jpg"), error)) << error;

    const QImage bitmap = readBack(dir.file("chart.bmp"), "bmp");
    EXPECT_EQ(bitmap.size(), chartSize);
    EXPECT_EQ(bitmap.pixelColor(onCurve), curveColour);
    const QImage gif = readBack(dir.file("chart.gif"), "gif");
    EXPECT_EQ(gif.size(), chartSize);
    EXPECT_EQ(gif.pixelColor(onCurve), curveColour);
    const QImage jpeg = readBack(dir.file("chart.jpg"), "jpeg");
    // JPEG is lossy, so only the size is compared and not the curve colour.
    EXPECT_EQ(jpeg.size(), chartSize);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(),
              false);
    // One entry for each of the three files written; a temporary file left behind would make it
    // four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "no temporary left";
}

TEST(ChartImageFiles, GifKeepsUpTo256ColoursExactly) {
    QImage image(256, 8, QImage::Format_RGB32);
    // Red equals x, so the 256 columns have 256 different colours, the most a GIF palette holds.
    // Column 40, for example, is (40, 215, 24), since 280 & 255 is 24.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, 255 - x, (x * 7) & 0xFF));
    ASSERT_EQ(distinctColours(image), 256);
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteGifFile(image, dir.file("ramp.gif"), error)) << error;
    // The reader may return a GIF in another pixel format, so it is converted before the images
    // are compared as a whole.
    EXPECT_EQ(readBack(dir.file("ramp.gif"), "gif").convertToFormat(QImage::Format_RGB32), image);
}

TEST(ChartImageFiles, GifOfManyColoursKeepsTheFrequentOnesExactly) {
    // A colour ramp of 64 x 64 colours beside a large block of one curve colour.
    QImage image(256, 128, QImage::Format_RGB32);
    // Each ramp colour in the left half occurs once, while the curve colour fills 128 x 128 =
    // 16384 pixels, which makes it by far the most frequent.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 128 ? qRgb(x * 2, y * 2, 128) : curveColour.rgb());
    // Guards the premise: with 256 colours or fewer nothing would have to be given up and the test
    // would prove nothing.
    ASSERT_GT(distinctColours(image), 256);
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteGifFile(image, dir.file("many.gif"), error)) << error;

    const QImage gif = readBack(dir.file("many.gif"), "gif");
    ASSERT_EQ(gif.size(), image.size());
    EXPECT_EQ(gif.pixelColor(200, 64), curveColour);
    // Rare colours come out near what they were.
    const QColor ramp = gif.pixelColor(50, 70);
    // The ramp at (50, 70) was written as (100, 140, 128). The wide tolerance leaves the choice of
    // palette open but catches a colour from another part of the ramp.
    EXPECT_NEAR(ramp.red(), 100, 40);
    EXPECT_NEAR(ramp.green(), 140, 40);
    EXPECT_NEAR(ramp.blue(), 128, 40);
}

TEST(ChartImageFiles, SvgDrawsTheSameChartAtItsSize) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSvgFile(drawChart, chartSize, dir.file("chart.svg"), error)) << error;
    QSvgRenderer renderer(QString::fromStdString(dir.file("chart.svg")));
    ASSERT_TRUE(renderer.isValid());
    // The view box has to match the chart size, so that rendering into an image of that size is
    // one to one and onCurve still points at the curve.
    EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), chartSize));

    QImage drawn(chartSize, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it needs a background before the SVG is drawn on it.
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    renderer.render(&painter);
    // Painting is ended before the pixels are read, so that all drawing has reached the image.
    painter.end();
    EXPECT_EQ(drawn.pixelColor(onCurve), curveColour);
}

TEST(ChartImageFiles, AFailedWriteReportsWhyAndLeavesNoFile) {
    TempDir dir;
    // A file and a folder stand ready as obstacles, and the checks at the end show that both came
    // through unchanged.
    writeFileBytes(dir.file("plain"), "x");
    std::filesystem::create_directory(dir.file("folder"));
    const QImage image = RenderChartImage(drawChart, chartSize);
    using Writer = std::function<bool(const std::string&, std::string&)>;
    // The lambdas give the four writers one signature, so each bad path is tried with each format:
    // 3 x 4 = 12 refused writes.
    const std::pair<const char*, Writer> writers[] = {
        {"bmp", [&](const std::string& p, std::string& e) { return WriteBitmapFile(image, p, e); }},
        {"gif", [&](const std::string& p, std::string& e) { return WriteGifFile(image, p, e); }},
        {"jpg", [&](const std::string& p, std::string& e) { return WriteJpegFile(image, p, e); }},
        {"svg",
         [&](const std::string& p, std::string& e) { return WriteSvgFile(drawChart, chartSize, p, e); }},
    };
    // A folder that does not exist, a "folder" that is a file, and a target that is a folder.
    for (const std::string& path : {dir.file("missing/chart"), dir.file("plain/chart"), dir.file("folder")}) {
        for (const auto& [format, write] : writers) {
            // Declared inside the loop, so a message from an earlier writer cannot satisfy the
            // check for the path.
            std::string error;
            EXPECT_FALSE(write(path, error)) << format << " " << path;
            EXPECT_NE(error.find(path), std::string::npos) << format << ": " << error;
        }
    }
    // Still just "plain" and "folder": no writer left a partial file or created the missing
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
    EXPECT_EQ(readFileBytes(dir.file("plain")), "x");

    std::string error;
    // A null image and an invalid size must be refused although the target path could be written.
    EXPECT_FALSE(WriteGifFile(QImage(), dir.file("empty.gif"), error));
    EXPECT_FALSE(WriteBitmapFile(QImage(), dir.file("empty.bmp"), error));
    EXPECT_FALSE(WriteSvgFile(drawChart, QSize(), dir.file("empty.svg"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.gif")));
}

}  // namespace
