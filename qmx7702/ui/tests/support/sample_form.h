#pragma once
// A small form with one component of each translated kind, an embedded frame and a child window,
// as the program's forms are built.
#include <QDialog>
#include <QWidget>

class QAction;
class QLabel;
class QListWidget;
class QComboBox;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class TRadioGroup;

class TSamplePanel : public QWidget {
    Q_OBJECT
  public:
    explicit TSamplePanel(QWidget* parent);
    QPushButton* btnInFrame;
};

class TSampleWin : public QDialog {
    Q_OBJECT
  public:
    TSampleWin();

    QMenu* miFile;
    QAction* miOpen;
    TRadioGroup* rgScheme;
    QTreeWidget* lvCurves;
    QTableWidget* grdData;
    QLabel* lblNote;
    QLabel* imgLogo;
    QPushButton* btnPause;
    QComboBox* cbMode;
    QListWidget* lbFiles;
    QTabWidget* pcPages;
    QWidget* tsSetup;
    QStatusBar* sbMain;
    TSamplePanel* framePanel;
    QDialog* childWin;
    QPushButton* btnChild;
};
