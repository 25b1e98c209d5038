/*
 * Builds the whole form in its constructor, without showing it or connecting any signals. Each
 * component that a test may look for gets an object name equal to its member's name, except for
 * the form, the panel and the child window, which have names of their own. Qt's parent links own
 * everything, so deleting the form deletes its parts.
 */
#include "ui/tests/support/sample_form.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/common/radiogroup.h"

namespace {

// Returns the pointer with its own type, so a component can be created, named and stored in one
// expression.
template <typename Component>
Component* named(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

}  // namespace

TSamplePanel::TSamplePanel(QWidget* parent) : QWidget(parent) {
    // The panel names itself, so the form adds it without the helper.
    setObjectName("framePanel");
    btnInFrame = named(new QPushButton("Frame button", this), "btnInFrame");
}

TSampleWin::TSampleWin() {
    setObjectName("SampleWin");
    setWindowTitle("Sample");
    auto* layout = new QVBoxLayout(this);

    // Handed over with setMenuBar, which keeps the bar above the layout's items instead of among
    // them.
    auto* menuBar = named(new QMenuBar(this), "mmMain");
    layout->setMenuBar(menuBar);
    miFile = named(menuBar->addMenu("&File"), "miFile");
    miOpen = named(new QAction("&Open...", this), "miOpen");
    miFile->addAction(miOpen);

    rgScheme = named(new TRadioGroup(this), "rgScheme");
    rgScheme->setTitle("Scheme");
    rgScheme->SetItems({"Black", "White"});
    layout->addWidget(rgScheme);

    lvCurves = named(new QTreeWidget(this), "lvCurves");
    lvCurves->setHeaderLabels({"Curve", "Date"});
    lvCurves->addTopLevelItem(new QTreeWidgetItem(QStringList{"Measurement", "today"}));
    layout->addWidget(lvCurves);

    grdData = named(new QTableWidget(1, 2, this), "grdData");
    grdData->setHorizontalHeaderLabels({"Frequency", "Magnitude"});
    layout->addWidget(grdData);

    lblNote = named(new QLabel("Note", this), "lblNote");
    layout->addWidget(lblNote);
    imgLogo = named(new QLabel(this), "imgLogo");
    // A new pixmap has undefined contents until it is filled.
    QPixmap logo(4, 4);
    logo.fill(Qt::red);
    imgLogo->setPixmap(logo);
    layout->addWidget(imgLogo);

    btnPause = named(new QPushButton("Pause\u00A4Continue", this), "btnPause");
    btnPause->setToolTip("Pause the run");
    layout->addWidget(btnPause);

    cbMode = named(new QComboBox(this), "cbMode");
    cbMode->addItems({"Log", "Linear"});
    layout->addWidget(cbMode);

    lbFiles = named(new QListWidget(this), "lbFiles");
    lbFiles->addItems({"First file", "Second file"});
    layout->addWidget(lbFiles);

    pcPages = named(new QTabWidget(this), "pcPages");
    // Created without a parent, because addTab takes the page over.
    tsSetup = named(new QWidget, "tsSetup");
    pcPages->addTab(tsSetup, "Setup");
    layout->addWidget(pcPages);

    sbMain = named(new QStatusBar(this), "sbMain");
    // This label has neither a name nor a member, so it is reachable only through the status bar.
    sbMain->addWidget(new QLabel("Ready", sbMain));
    layout->addWidget(sbMain);

    framePanel = new TSamplePanel(this);
    layout->addWidget(framePanel);

    // As a dialog it is a separate window in spite of its parent, and so it is not put into the
    // layout.
    childWin = named(new QDialog(this), "ChildWin");
    btnChild = named(new QPushButton("Child button", childWin), "btnChild");
}
