/*
 * Puts together the main window's widgets in one constructor run: two empty page panels in a
 * stacked widget, the status bar, then the menu bar filled from left to right and from top to
 * bottom. Two small helpers give each menu and item its caption and object name. No signal is
 * connected here; the public pointers are how the derived window and the tests reach the items.
 * Qt's parent links own the widgets, so the class needs no destructor.
 */
#include "ui/main/mainwinform.h"

#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>

#include "ui/common/formfont.h"

namespace {

// The menu owns the action it returns. The caption is read as UTF-8, which the "¤" in the pause
// item needs.
QAction* addItem(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    return action;
}

QMenu* addMenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
    menu->setObjectName(name);
    return menu;
}

}  // namespace

TMainWinForm::TMainWinForm() {
    setObjectName("MainWin");
    setWindowTitle("QMX7702");
    // TMainWin::LoadSettings replaces this size, with 1200 by 800 when none is stored. The minimum
    // still holds then: a stored width of 500 comes out as 680.
    resize(980, 579);
    setMinimumSize(680, 400);
    setFont(FormFont());
    Pages = new QStackedWidget(this);
    pnlMeasurement = new QWidget(Pages);
    pnlMeasurement->setObjectName("pnlMeasurement");
    pnlAnalysis = new QWidget(Pages);
    pnlAnalysis->setObjectName("pnlAnalysis");
    // The order of adding gives the page numbers: index 0 measurement, 1 analysis, the same as
    // ApplicationPage.
    Pages->addWidget(pnlMeasurement);
    Pages->addWidget(pnlAnalysis);
    setCentralWidget(Pages);
    // What a command did that needs no answer, such as the files an export wrote.
    sbMain = statusBar();
    sbMain->setObjectName("sbMain");
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    miFile = addMenu(bar, "miFile", "File");
    miNew = addItem(miFile, "miNew", "New");
    miNewTemp = addItem(miFile, "miNewTemp", "New with Template");
    miOpen = addItem(miFile, "miOpen", "Open");
    miSave = addItem(miFile, "miSave", "Save");
    miSaveAs = addItem(miFile, "miSaveAs", "Save as");
    miFile->addSeparator();
    miReport = addItem(miFile, "miReport", "Report");
    miExport = addItem(miFile, "miExport", "Export");
    miFile->addSeparator();
    miExit = addItem(miFile, "miExit", "Exit");
    miApplication = addMenu(bar, "miApplication", "Application");
    miMeasurement = addItem(miApplication, "miMeasurement", "Measurement");
    miAnalysis = addItem(miApplication, "miAnalysis", "Analysis");
    // No action group ties the two marks together, so a trigger toggles only its own item and the
    // other mark must be set by code.
    miMeasurement->setCheckable(true);
    miAnalysis->setCheckable(true);
    miFunction = addMenu(bar, "miFunction", "Function");
    miMeasStart = addItem(miFunction, "miMeasStart", "Start");
    // One text carries both captions, with "¤" between them.
    miMeasPause = addItem(miFunction, "miMeasPause", "Pause¤Continue");
    miMeasStop = addItem(miFunction, "miMeasStop", "Stop");
    miAnaAddCurve = addItem(miFunction, "miAnaAddCurve", "Add Curve");
    miAnaRemCurve = addItem(miFunction, "miAnaRemCurve", "Remove Curve");
    miAnaCursors = addItem(miFunction, "miAnaCursors", "Cursors");
    miAnaDifference = addItem(miFunction, "miAnaDifference", "Difference");
    miAnaCoherence = addItem(miFunction, "miAnaCoherence", "Coherence");
    miAnaProcessing = addItem(miFunction, "miAnaProcessing", "Processing");
    miAnaComparison = addItem(miFunction, "miAnaComparison", "Comparison");
    miSetting = addMenu(bar, "miSetting", "Setting");
    miOption = addItem(miSetting, "miOption", "Option");
    miKyro = addItem(miSetting, "miKyro", "KRYO");
    // Starts hidden, and nothing in this class shows it.
    miKyro->setVisible(false);
    miHelp = addMenu(bar, "miHelp", "Help");
    miInstruction = addItem(miHelp, "miInstruction", "Help");
    miAbout = addItem(miHelp, "miAbout", "About");
}

