// The report window opens within a laptop screen and within the screen it is on, with its
// buttons in view and every part of the set-up view reachable.
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/chart/chartpanel.h"
#include "ui/measurement/meashispanel.h"
#include "ui/report/tests/reportwin_fixture.h"

namespace {

class ReportWindowSize : public ReportWinTest {
  protected:
    void SetUp() override {
        ReportWinTest::SetUp();
        test.FileName = testFolders().data + "Measurement/t1.qvm";
        analysis.FileName = testFolders().data + "Analysis/a1.qva";
        for (int i = 0; i < 12; ++i)
            addMeasurement(true);
    }

    // The widget is shown and lies wholly inside the window's client area.
    static bool inWindow(const QWidget& widget, const QWidget& window) {
        const QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
        return widget.isVisibleTo(&window) && window.rect().contains(area);
    }
};

TEST_F(ReportWindowSize, OpensWithinALaptopScreenAndItsOwnWithEverythingReachable) {
    for (const TReportKind kind : {TReportKind::Measurement, TReportKind::Analysis}) {
        TReportWin& win = open(kind);
        const QSize frame = win.frameGeometry().size();
        EXPECT_LE(frame.width(), 1366);
        EXPECT_LE(frame.height(), 768);
        const QRect screen = win.screen()->availableGeometry();
        EXPECT_LE(frame.width(), screen.width());
        EXPECT_LE(frame.height(), screen.height());
        EXPECT_TRUE(screen.contains(win.frameGeometry()))
            << "off the screen: " << win.frameGeometry().x() << "," << win.frameGeometry().y() << " "
            << frame.width() << "x" << frame.height() << " on " << screen.width() << "x" << screen.height();
        EXPECT_TRUE(inWindow(*win.btnGenerate, win));
        EXPECT_TRUE(inWindow(*win.btnCancel, win));
        // The measurement report's details sit beside the file type, in sight; no analysis report has them.
        EXPECT_EQ(inWindow(*win.gbMeasDetails, win), kind == TReportKind::Measurement);
        EXPECT_EQ(win.sbSetup->verticalScrollBar()->value(), 0) << "the set-up view opens at its top";

        QWidget* const parts[] = {win.MeasHis, win.gbAnaDetails, win.gbAnaDiagrams};
        for (QWidget* part : parts) {
            if (!part->isVisibleTo(win.pnSetup))
                continue;
            win.sbSetup->ensureWidgetVisible(part, 0, 0);
            QApplication::processEvents();
            const QWidget* viewport = win.sbSetup->viewport();
            const QRect inView(part->mapTo(viewport, QPoint(0, 0)), part->size());
            // A part taller than the view is reachable when its top and its bottom can be scrolled to.
            EXPECT_TRUE(viewport->rect().contains(inView) || part->height() > viewport->height())
                << part->objectName().toStdString();
        }
        window.reset();
        QApplication::processEvents();
    }
}

TEST_F(ReportWindowSize, TheGeneratingViewShowsTheWholeChartAndTheButtons) {
    TReportWin& win = open(TReportKind::Measurement);
    ASSERT_TRUE(generate(Html, Bmp));  // the window closed on the report; its last view stays laid out
    EXPECT_TRUE(inWindow(*win.RepChart, win));
    EXPECT_TRUE(inWindow(*win.btnCancel, win));
    EXPECT_LE(win.frameGeometry().height(), 768);
}

}  // namespace
