#pragma once
// The main window as its form resource lays it out: caption, size, the two page panels and the main
// menu, with no behaviour. The language template lists its texts without starting a program.
#include <QMainWindow>

class QAction;
class QMenu;
class QStackedWidget;
class QStatusBar;

class TMainWinForm : public QMainWindow {
  public:
    TMainWinForm();

    QStackedWidget* Pages;
    QWidget* pnlMeasurement;
    QWidget* pnlAnalysis;
    QStatusBar* sbMain;

    QMenu* miFile;
    QAction* miNew;
    QAction* miNewTemp;
    QAction* miOpen;
    QAction* miSave;
    QAction* miSaveAs;
    QAction* miReport;
    QAction* miExport;
    QAction* miExit;
    QMenu* miApplication;
    QAction* miMeasurement;
    QAction* miAnalysis;
    QMenu* miFunction;
    QAction* miMeasStart;
    QAction* miMeasPause;
    QAction* miMeasStop;
    QAction* miAnaAddCurve;
    QAction* miAnaRemCurve;
    QAction* miAnaCursors;
    QAction* miAnaDifference;
    QAction* miAnaCoherence;
    QAction* miAnaProcessing;
    QAction* miAnaComparison;
    QMenu* miSetting;
    QAction* miOption;
    QAction* miKyro;
    QMenu* miHelp;
    QAction* miInstruction;
    QAction* miAbout;
};
