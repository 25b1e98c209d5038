// What leaves the chart panel: image files through the file dialog, clipboard copies and prints.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSvgRenderer>
#include <QToolButton>
#include <filesystem>

#include "ui/chart/tests/chartpanel_fixture.h"
#include "core/base/folders.h"
#include "core/base/messages.h"
#include "ui/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartsettings.h"

namespace {

const TColor CurveColour = RGBColor(0, 0, 255);

}  // namespace

// Starts each test with one flat blue line at 47 dB from 10 Hz to 10 MHz, so the point at 1 kHz
// lies on it. Saving changes the global ImageFileExt, so SetUp puts it back to .bmp before the
// panel is initialised.
class ChartOutputTest : public ChartPanelTest {
  protected:
    void SetUp() override {
        ChartPanelTest::SetUp();
        ImageFileExt = ".bmp";
        panel->Initialize(false, false, false, true, false, true, false, false);
        panel->ApplyColorScheme(1);
        panel->SetupLeftAxis("Magnitude [dB]", false, 0.0, 100.0, 10.0);
        panel->SetSeriesVisible(1, true);
        panel->SetSeriesColor(1, CurveColour);
        for (const double x : {10.0, 1e7})
            panel->AddPoint(1, x, 47.0);
        QApplication::processEvents();
    }

    // True when a pixel of the curve's line around x = 1 kHz has exactly the curve colour.
    bool curveColourKept(const QImage& image) const {
        // pixelOf gives plot widget coordinates, so the image must have the plot's size. One row
        // either side allows for rounding, while the exact comparison rules out blended or lossy
        // colours.
        const QPoint at = pixelOf(1000.0, 47.0);
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixel(at.x(), at.y() + dy) == ToQColor(CurveColour).rgb())
                return true;
        return false;
    }
};

// ExactColours is false for JPEG, whose lossy compression shifts colours; the SVG case returns
// before the flag is read.
struct TSaveCase {
    const char* Name;
    const char* Extension;
    bool ExactColours;
};

void PrintTo(const TSaveCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChartSaveTest : public ChartOutputTest, public testing::WithParamInterface<TSaveCase> {};

TEST_P(ChartSaveTest, WritesTheChosenTypeAndRemembersFolderAndExtension) {
    const TSaveCase& save = GetParam();
    TempDir dir;
    const std::string path = dir.file("chart") + save.Extension;
    ScriptedDialogs dialogs;
    // The answer has to be in place before the click, which runs the save before it returns.
    dialogs.AnswerSave(path);
    child<QToolButton>("sbtnSaveImage").click();

    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Function, "ExecuteSave");
    EXPECT_EQ(dialogs.Calls()[0].Text, "5|" + testFolders().data + "Image/|1|.bmp|.bmp|.gif|.jpg|.svg");
    // The extension is remembered as typed: .BMP stays in capitals and still gives a readable
    // image.
    EXPECT_EQ(ImageFileExt, save.Extension);
    EXPECT_EQ(ImageFolder, std::filesystem::path(path).parent_path().string() + "/");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;

    const QString file = QString::fromStdString(path);
    // The branch goes by the case's name, so renaming Svg in the list below would send its file to
    // the raster checks.
    if (std::string(save.Name) == "Svg") {
        QSvgRenderer svg(file);
        ASSERT_TRUE(svg.isValid());
        EXPECT_EQ(svg.viewBox().size(), plot().size());
        QImage drawn(plot().size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        // Drawn back, the line lies where the chart has it.
        const QPoint at = pixelOf(1000.0, 47.0);
        bool found = false;
        for (int dy = -2; dy <= 2; ++dy) {
            const QRgb pixel = drawn.pixel(at.x(), at.y() + dy);
            // Antialiasing can blend the line with the white ground, so a near blue is enough:
            // (51, 51, 255) passes, while white fails on its red of 255.
            found = found || (qBlue(pixel) > 200 && qRed(pixel) < 100);
        }
        EXPECT_TRUE(found);
        return;
    }
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), plot().size());
    if (save.ExactColours) {
        EXPECT_TRUE(curveColourKept(image));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, ChartSaveTest,
                         testing::Values(TSaveCase{"Bitmap", ".bmp", true}, TSaveCase{"Gif", ".gif", true},
                                         TSaveCase{"Jpeg", ".jpg", false}, TSaveCase{"Svg", ".svg", false},
                                         TSaveCase{"CapitalBitmap", ".BMP", true}),
                         [](const testing::TestParamInfo<TSaveCase>& info) {
                             return std::string(info.param.Name);
                         });

// Answers are used in order: the first click cancels, the second picks .png, a type the dialog
// does not offer. Exactly two calls means neither click raised a message, and .png is remembered
// although no file is written.
TEST_F(ChartOutputTest, CancelOrAnUnknownExtensionWritesNothing) {
    TempDir dir;
    ScriptedDialogs dialogs;
    dialogs.AnswerSave(std::nullopt);
    dialogs.AnswerSave(dir.file("chart.png"));
    child<QToolButton>("sbtnSaveImage").click();
    child<QToolButton>("sbtnSaveImage").click();
    EXPECT_FALSE(std::filesystem::exists(dir.file("chart.png")));
    EXPECT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(ImageFileExt, ".png");
}

TEST_F(ChartOutputTest, AFailedWriteIsReported) {
    TempDir dir;
    ScriptedDialogs dialogs;
    // The folder does not exist, so the write fails; call 0 is the save dialog and call 1 the
    // error.
    dialogs.AnswerSave(dir.file("missing/folder/chart.bmp"));
    child<QToolButton>("sbtnSaveImage").click();
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].Function, "ShowMessage");
    EXPECT_EQ(dialogs.Calls()[1].Kind, TMessageKind::Error);
    EXPECT_FALSE(dialogs.Calls()[1].Text.empty());
}

TEST_F(ChartOutputTest, RightButtonCopiesByScreenshotType) {
    const std::uint8_t saved = ScreenshotType;
    // A null Message marks the type for which a right click shows no message; the other rows point
    // at the global texts, read when compared.
    const struct {
        std::uint8_t Type;
        const char* Format;
        std::string* Message;
    } cases[] = {{0, "application/x-qt-image", &StrCopyBmpDone},
                 {1, "image/svg+xml", &StrCopyWmfDone},
                 {2, nullptr, nullptr}};
    for (const auto& c : cases) {
        ScreenshotType = c.Type;
        // Emptied for each case so that data left by the previous one cannot pass for a new copy.
        QGuiApplication::clipboard()->clear();
        ScriptedDialogs dialogs;
        click(plotArea().center(), Qt::RightButton);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!c.Message) {
            EXPECT_TRUE(dialogs.Calls().empty());
            continue;
        }
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].Kind, TMessageKind::Information);
        EXPECT_EQ(dialogs.Calls()[0].Text, *c.Message);
        if (c.Type == 0) {
            const QImage image = QGuiApplication::clipboard()->image();
            EXPECT_EQ(image.size(), plot().size());
            EXPECT_TRUE(curveColourKept(image));
        } else {
            EXPECT_TRUE(QSvgRenderer(data->data(c.Format)).isValid());
        }
    }
    ScreenshotType = saved;
}

TEST_F(ChartOutputTest, PrintsOnePageThatIsNotBlank) {
    TempDir dir;
    auto pdfPrinter = [&](const std::string& name) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(dir.file(name)));
        return printer;
    };
    {
        // A painter begun and ended without drawing gives the empty page to compare with. It is
        // declared after the printer so that it is destroyed first, while its device still exists.
        auto blank = pdfPrinter("blank.pdf");
        QPainter painter(blank.get());
    }
    auto printer = pdfPrinter("chart.pdf");
    ScriptedDialogs dialogs;
    dialogs.AnswerPageSetup(QMarginsF(10, 10, 10, 10));
    std::string error;
    ASSERT_TRUE(panel->PrintImage(*printer, error)) << error;
    EXPECT_EQ(printer->docName(), "Chart");
    // Let go of the printer so that the PDF is complete on disk before it is read.
    printer.reset();

    QFile chart(QString::fromStdString(dir.file("chart.pdf")));
    ASSERT_TRUE(chart.open(QIODevice::ReadOnly));
    const QByteArray pdf = chart.readAll();
    // The character after /Page matters: /Type /Pages, the page tree node, would otherwise be
    // counted too.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
    // The chart's texts and lines make the page far heavier than an empty one.
    EXPECT_GT(pdf.size(), std::filesystem::file_size(dir.file("blank.pdf")) + 4000);
    // An embedded font program shows that text was written as text, not as a picture.
    EXPECT_TRUE(pdf.contains("/FontFile"));

    // Cancelling the page setup returns false with an empty error, which sets it apart from a
    // print that failed with a message.
    dialogs.AnswerPageSetup(std::nullopt);
    auto cancelled = pdfPrinter("cancelled.pdf");
    EXPECT_FALSE(panel->PrintImage(*cancelled, error));
    EXPECT_TRUE(error.empty());
}
