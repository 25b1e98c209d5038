/*
 * Follows a chart's way to paper: margins become dots, dots become the drawing rectangle, and
 * PrintChart hands that rectangle to a drawing callback. The printer writes PDF files into a
 * temporary folder and the page setup dialog is answered by a script, so each answer must be
 * queued before the print that uses it. PrintChart has three outcomes here: true, false with an
 * empty error after a cancel, and false with a message when the drawing throws.
 */
#include "ui/chart/chartprinting.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <filesystem>
#include <stdexcept>

#include "ui/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

namespace {

TEST(ChartPrinting, MarginsBecomeDotsAt600DpiRoundedHalfToEven) {
    struct Case {
        double hundredthsOfMillimetre;
        std::int32_t dots;
    };
    // There are 2540 hundredths of a millimetre to the inch, so dots are value / 2540 * 600. The
    // halves decide the rounding: 6.35 gives 1.5 and goes up to 2, while 19.05 gives 4.5 and goes
    // down to 4.
    for (const Case& c : {Case{0, 0}, Case{1000, 236}, Case{2540, 600}, Case{6.35, 2}, Case{19.05, 4},
                          Case{2000, 472}, Case{500, 118}})
        EXPECT_EQ(MarginToDots(c.hundredthsOfMillimetre), c.dots) << c.hundredthsOfMillimetre;
}

TEST(ChartPrinting, TheRectangleLiesInsideTheMarginsWithInclusiveEdges) {
    // The margins come as left, top, right, bottom. The right edge is 4961 - 236 - 1 = 4724, the
    // last column inside, because QRect counts its edges as part of the rectangle.
    const QRect rect = PrintRectangle(1000, 2000, 1000, 500, QSize(4961, 7016));
    EXPECT_EQ(rect.left(), 236);
    EXPECT_EQ(rect.top(), 472);
    EXPECT_EQ(rect.right(), 4961 - 236 - 1);
    EXPECT_EQ(rect.bottom(), 7016 - 118 - 1);
    EXPECT_EQ(PrintRectangle(0, 0, 0, 0, QSize(100, 50)), QRect(0, 0, 100, 50));
}

class PdfPrinting : public testing::Test {
  protected:
    void SetUp() override { printer.setOutputFormat(QPrinter::PdfFormat); }
    // Expects the print to succeed and returns the file's size, a rough measure of how much was
    // drawn.
    std::uintmax_t print(const std::string& name, const TChartRenderer& render) {
        printer.setOutputFileName(QString::fromStdString(dir.file(name)));
        std::string error;
        EXPECT_TRUE(PrintChart(printer, render, "Chart", error)) << error;
        EXPECT_EQ(error, "");
        return std::filesystem::file_size(dir.file(name));
    }
    // Declared first and so destroyed last, after the printer that writes into it.
    TempDir dir;
    ScriptedDialogs dialogs;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(PdfPrinting, PrintsOneTitledPageIntoTheMarginsChosen) {
    // One answer for each of the two prints below, in that order; the second, in millimetres,
    // gives the rectangle checked later.
    dialogs.AnswerPageSetup(QMarginsF(0, 0, 0, 0));
    dialogs.AnswerPageSetup(QMarginsF(10, 20, 10, 5));
    const std::uintmax_t blank = print("blank.pdf", [](QPainter&, const QRect&) {});

    QRect target;
    int resolution = 0;
    const std::uintmax_t drawn = print("chart.pdf", [&](QPainter& painter, const QRect& rect) {
        target = rect;
        resolution = painter.device()->logicalDpiX();
        for (int y = rect.top(); y < rect.bottom(); y += 50)
            painter.drawLine(rect.left(), y, rect.right(), rect.bottom() - y);
    });
    EXPECT_EQ(resolution, 600);
    // The margins count from the edge of the sheet, so the whole paper is the base and not the
    // printable area.
    const QSize page = printer.paperRect(QPrinter::DevicePixel).toRect().size();
    EXPECT_EQ(target, PrintRectangle(1000, 2000, 1000, 500, page));
    EXPECT_EQ(target.left(), 236);
    EXPECT_GT(drawn, blank + 1000) << "the chart's lines should reach the page";

    EXPECT_EQ(printer.docName(), "Chart");
    const std::string pdf = readFileBytes(dir.file("chart.pdf"));
    EXPECT_NE(pdf.find("/Count 1"), std::string::npos) << "one page";
}

TEST_F(PdfPrinting, CancelPrintsNothingAndReportsNoError) {
    dialogs.AnswerPageSetup(std::nullopt);
    printer.setOutputFileName(QString::fromStdString(dir.file("chart.pdf")));
    bool drawn = false;
    // The old text shows that a cancel also clears the error.
    std::string error = "old";
    EXPECT_FALSE(PrintChart(
        printer, [&](QPainter&, const QRect&) { drawn = true; }, "Chart", error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(drawn);
    // Not even an empty file may appear, so the job must not start before the dialog is accepted.
    EXPECT_FALSE(std::filesystem::exists(dir.file("chart.pdf")));
}

TEST_F(PdfPrinting, AFailedDrawingAbortsTheJobAndSaysWhy) {
    dialogs.AnswerPageSetup(QMarginsF(5, 5, 5, 5));
    printer.setOutputFileName(QString::fromStdString(dir.file("chart.pdf")));
    std::string error;
    // The exception must not leave PrintChart; its text has to be found in the error, which may
    // hold other words as well.
    EXPECT_FALSE(PrintChart(
        printer, [](QPainter&, const QRect&) { throw std::runtime_error("no memory for the curve"); },
        "Chart", error));
    EXPECT_NE(error.find("no memory for the curve"), std::string::npos) << error;
}

}  // namespace
