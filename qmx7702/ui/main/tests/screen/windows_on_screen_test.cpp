// Every window and dialog of the program opens wholly inside a laptop screen's available area:
// the binary runs on an offscreen screen of 1366 x 768 (and once more of 1280 x 720), with the
// fitter the program's start installs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/document/testdata.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvecompwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/anacursorsetwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/curveinfowin.h"
#include "ui/analysis/importmeaswin.h"
#include "ui/analysis/measselwin.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/freqrangewin.h"
#include "ui/chart/tests/ticklabels.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/common/screenfit.h"
#include "ui/dialogs/aboutwin.h"
#include "ui/dialogs/configsettingswin.h"
#include "ui/dialogs/filewin.h"
#include "ui/dialogs/optionwin.h"
#include "ui/dialogs/splashwin.h"
#include "ui/dialogs/stringlisteditorwin.h"
#include "ui/dialogs/templateselectwin.h"
#include "ui/dialogs/terminalnamewin.h"
#include "ui/main/tests/mainwin_fixture.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/report/tests/reportwin_fixture.h"
#include "ui/service/kyrowin.h"
#include "ui/service/samparawin.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/language_files.h"
#include "ui/tests/support/program_folder.h"

namespace windows_on_screen {

QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

std::string describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

void expectOnScreen(const QWidget& window, const std::string& name) {
    EXPECT_TRUE(screenArea().contains(window.frameGeometry()))
        << name << " at " << describe(window.frameGeometry()) << " on " << describe(screenArea());
}

// The control lies wholly in sight: inside every widget that holds it (a scroll area's viewport
// among them) and so inside its window, which lies on the screen.
void expectInSight(const QWidget& control, const std::string& name) {
    ASSERT_TRUE(control.isVisible()) << name;
    QRect seen = control.rect();
    for (const QWidget* widget = &control; !widget->isWindow(); widget = widget->parentWidget())
        seen = seen.translated(widget->pos()) & widget->parentWidget()->rect();
    const QWidget& window = *control.window();
    EXPECT_EQ(seen.size(), control.size()) << name << " is cut to " << describe(seen) << " in its window";
    EXPECT_TRUE(screenArea().contains(QRect(window.mapToGlobal(seen.topLeft()), seen.size())))
        << name << " at " << describe(seen) << " in the window at " << describe(window.frameGeometry());
}

// Shows the window as the program would and checks where it is.
void showAndCheck(QWidget& window, const std::string& name) {
    window.show();
    QApplication::processEvents();
    expectOnScreen(window, name);
    window.close();
}

class WindowsOnScreen : public MainWindowTest {
  protected:
    void SetUp() override {
        InstallScreenFitter();
        BuildProgramFolder(testFolders().program);
        MainWindowTest::SetUp();
    }
};

TEST_F(WindowsOnScreen, TheScreenIsALaptopsOne) {
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_TRUE(size == QSize(1366, 768) || size == QSize(1280, 720))
        << "the test's screen did not come from its configuration: " << describe(screenArea());
}

TEST_F(WindowsOnScreen, TheMainWindowFitsWithTheDefaultSizeAndWithASavedOneTooLarge) {
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{3000, 2000}}) {
        if (width > 0) {
            TIniFile ini(GetIniFileName());
            ASSERT_TRUE(ini.WriteInteger("Main", "MainWidth", width) && ini.WriteInteger("Main", "MainHeight", height) &&
                        ini.UpdateFile());
        }
        create();
        show();
        expectOnScreen(*window, "main window " + std::to_string(width));
        window.reset();
        QApplication::processEvents();
    }
}

TEST_F(WindowsOnScreen, EveryDialogFitsOnTheScreen) {
    create();
    show();
    TCurveArray curves;
    TAnaCurveSelWin slotPopup(curves);
    TTestData test;
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"about box", [] { return std::make_unique<TAboutWin>(); }},
        {"options", [] { return std::make_unique<TOptionWin>(); }},
        {"template selection", [] { return std::make_unique<TTemplateSelectWin>(); }},
        {"terminal names", [] { return std::make_unique<TTerminalNameWin>(); }},
        {"stage editor", [] { return std::make_unique<TConfigSettingsWin>(); }},
        {"file dialog", [] { return std::make_unique<TFileWin>(); }},
        {"text list editor", [] { return std::make_unique<TStringListEditorWin>(); }},
        {"splash window", [] { return std::make_unique<TSplashWin>(); }},
        {"frequency range", [] { return std::make_unique<TFreqRangeWin>(); }},
        {"measurement prompt", [] { return std::make_unique<TMeasPromptWin>(); }},
        {"curve information", [] { return std::make_unique<TCurveInfoWin>(); }},
        {"cursor readout", [] { return std::make_unique<TAnaCursorWin>(); }},
        {"processing", [] { return std::make_unique<TAnaCurveProcWin>(); }},
        {"comparison", [] { return std::make_unique<TAnaCurveCompWin>(); }},
        {"import choice", [] { return std::make_unique<TImportMeasWin>(); }},
        {"measurement selection", [&] { return std::make_unique<TMeasSelWin>(&test); }},
        {"curve slot popup", [&] { return std::make_unique<TAnaCurveSelWin>(curves); }},
        {"coherence selection", [&] { return std::make_unique<TAnaCurveCohSelWin>(curves, slotPopup); }},
        {"difference selection", [&] { return std::make_unique<TAnaCurveDiffSelWin>(curves, slotPopup); }},
        {"cursor set-up", [&] { return std::make_unique<TAnaCursorSetWin>(slotPopup); }},
        {"comparison selection", [&] { return std::make_unique<TAnaCurveCompSelWin>(curves, slotPopup); }},
        {"service window", [] { return std::make_unique<TKyroWin>(); }},
        {"sampling parameters", [] { return std::make_unique<TSamParaWin>(); }},
    };
    for (const auto& [name, make] : windows) {
        const std::unique_ptr<QWidget> opened = make();
        showAndCheck(*opened, name);
    }
}

TEST_F(WindowsOnScreen, AMessageBoxWithALongTextFits) {
    QtWindowDialogs screen;
    AutoResponder responder;
    std::string text;
    for (int line = 0; line < 80; ++line)
        text += "A line of a long message that a box has to show, number " + std::to_string(line) + "\r\n";
    responder.Answer("MessageDlg", [](QWidget& box) {
        expectOnScreen(box, "message box");
        static_cast<QMessageBox&>(box).accept();
    });
    screen.ShowMessage(TMessageKind::Error, text);
}

class ReportOnScreen : public ReportWinTest {
  protected:
    void SetUp() override {
        InstallScreenFitter();
        ReportWinTest::SetUp();
        test.FileName = testFolders().data + "Measurement/t1.qvm";
        analysis.FileName = testFolders().data + "Analysis/a1.qva";
        for (int i = 0; i < 12; ++i)
            addMeasurement(true);
    }
};

// Every axis of the chart reads: no two tick labels drawn over each other.
void expectReadableAxes(TChartPanel& chart, const std::string& name) {
    QCustomPlot& plot = *chart.plotForTests();
    for (const auto& [axis, which] : {std::pair{plot.xAxis, "bottom"}, std::pair{plot.yAxis, "left"}})
        EXPECT_EQ(OverlappingTickLabels(*axis), "") << name << ", " << which << " axis";
}

// The report window grows for its chart once Generate is pressed; it stays on the screen. Its
// charts, the history frame's in the set-up view and the report's images, can be read.
TEST_F(ReportOnScreen, BeforeAndAfterGenerate) {
    TReportWin& win = open(TReportKind::Measurement);
    expectOnScreen(win, "report window");
    // What Generate asks for is at hand without scrolling.
    expectInSight(*win.MeasHis->cbReport, "the Report tick box");
    expectInSight(*win.MeasHis->btnRepAll, "All");
    expectInSight(*win.MeasHis->btnRepNone, "None");
    win.MeasHis->RedrawCharts();
    QApplication::processEvents();
    ASSERT_TRUE(win.MeasHis->Chart(TMeasHisPanel::Phase)->isVisible());
    for (const auto& [index, name] :
         {std::pair{TMeasHisPanel::Magnitude, "magnitude"}, std::pair{TMeasHisPanel::Phase, "phase"}})
        expectReadableAxes(*win.MeasHis->Chart(index), std::string("the set-up view's ") + name + " chart");
    // The window closes on the report; its last view, the generating one, stays laid out.
    ASSERT_TRUE(generate(Html, Svg));
    EXPECT_TRUE(win.pnGenerate->isVisibleTo(&win));
    expectOnScreen(win, "report window after Generate");
    // The last image drawn is the last measurement's phase.
    expectReadableAxes(*win.RepChart, "the report's phase image");
}

// On a 1366 x 768 screen the History tab's fields lie wholly in sight, the last of them too, in
// either language. A shorter screen leaves them less room than they take: they scroll there.
class HistoryOnScreen : public WindowsOnScreen, public testing::WithParamInterface<const char*> {};

TEST_P(HistoryOnScreen, EveryFieldOfTheFrameIsInSight) {
    if (screenArea().height() < 768)
        GTEST_SKIP() << "the fields scroll on a screen " << screenArea().height() << " high";
    StoreLanguageCode(GetParam());
    Lang = std::make_unique<TLanguage>();
    ASSERT_EQ(Lang->LanguageCode(), GetParam());
    create();
    show();
    // As high as under a window system, whose title bar and borders the offscreen screen draws
    // none of: the window then leaves them room on the screen.
    const int titleAndBorders = window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * 4;
    window->resize(window->width(), std::min(window->height(), screenArea().height() - titleAndBorders));
    TMeasurementPanel& page = *window->MeasurementPanel;
    page.pcMain->setCurrentIndex(TMeasurementPanel::HistoryTab);
    QApplication::processEvents();
    TMeasHisPanel& frame = page.HisPanel();
    for (QWidget* field : std::initializer_list<QWidget*>{frame.edTempOil, frame.memNotes, frame.edJobNr})
        expectInSight(*field, field->objectName().toStdString());
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, HistoryOnScreen, testing::Values("en", "de"));

}  // namespace windows_on_screen
