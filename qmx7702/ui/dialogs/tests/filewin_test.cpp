/*
 * Drives the file dialog through its open, save, export and folder modes and checks both what the
 * user sees and what the caller gets back. runWith starts an execute operation, which blocks in a
 * modal loop, while an AutoResponder set up for "FileWin" does the test's steps inside that loop;
 * the outcome is then read from the return value and from FileName or Folder. Under the first
 * fixture, ScriptedDialogs records message boxes, so a test can tell whether one was raised. The
 * second fixture installs the Qt dialogs and reaches the same window through a document, the
 * dialog interface and the chart panel.
 */
#include "ui/dialogs/filewin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "core/analysis/analysisdata.h"
#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/document/testdata.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/elidedlabel.h"
#include "ui/dialogs/filewinrunner.h"
#include "ui/dialogs/foldertree.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

using Steps = std::function<void(TFileWin&)>;

// Runs the dialog's execute operation with the steps done inside its modal loop.
bool runWith(const std::function<bool()>& execute, const Steps& steps) {
    // The responder has to be set up before execute is called, because execute does not return
    // until the dialog is closed.
    AutoResponder responder;
    responder.Answer("FileWin", [&](QWidget& dialog) {
        // The cast is unchecked, so the name "FileWin" must belong to a TFileWin.
        steps(static_cast<TFileWin&>(dialog));
        // Steps that only look at the dialog leave it open, and so does a failed ASSERT that ends
        // them early; rejecting it here lets execute return. A dialog that its steps have accepted
        // is no longer visible, so its result is kept.
        if (dialog.isVisible())
            static_cast<QDialog&>(dialog).reject();
    });
    return execute();
}

// Selects the one entry with exactly this name and then calls the click handler directly, since
// setCurrentItem alone moves the selection without a mouse click. A failed ASSERT returns from
// this helper only, so the caller's steps go on after it.
void clickEntry(TFileWin& window, const std::string& name) {
    const auto items = window.lboxFiles->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name;
    window.lboxFiles->setCurrentItem(items.front());
    window.lboxFilesClick();
}

// Writes a measurement file with a filled nameplate and the given number of default measurements.
// The save is checked with EXPECT because ASSERT needs a function that returns void, and this one
// returns the path.
std::string saveTest(const std::string& path, int measurements) {
    TTestData test;
    test.DUTInfo.Type = "ONAN";
    test.DUTInfo.Built = "1987";
    test.DUTInfo.SerialNumber = "NT-900";
    test.DUTInfo.Manufacturer = "Nordtrafo";
    test.DUTInfo.Description = "Step-up";
    test.DUTInfo.User = "Grid Co";
    test.DUTInfo.Location = "Bay 7";
    test.DUTInfo.InventoryNumber = "INV-3";
    for (int i = 0; i < measurements; ++i)
        test.AddMeasurement(TMeasInfo(), TMeasConfig());
    EXPECT_TRUE(test.SaveToFile(path));
    return path;
}

// gtest builds a new fixture for each test, so no test sees another's folder, recorded calls or
// window. Members are destroyed in reverse order: the window goes first, while the scripted
// dialogs and the folder still exist.
class FileWinTest : public testing::Test {
  protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    TFileWin window;
};

// One window is taken through its states in turn: nothing chosen, a file chosen, another folder,
// the file chosen again, and Return.
TEST_F(FileWinTest, AValidMeasurementFileFillsThePreviewAndEnablesOpen) {
    saveTest(dir.file("good.qvm"), 2);
    // An empty folder to move to later, after a file has been chosen.
    std::filesystem::create_directories(dir.file("other"));
    const bool opened = runWith([&] { return window.ExecuteOpen(TDocumentKind::Measurement, dir.path(), ".qvm"); },
                                [&](TFileWin& w) {
                                    EXPECT_EQ(w.windowTitle(), "Open File");
                                    EXPECT_EQ(w.btnOK->text(), "Open");
                                    // The dialog starts without a chosen file, so there is nothing
                                    // to open and no preview to show.
                                    EXPECT_FALSE(w.btnOK->isEnabled());
                                    EXPECT_FALSE(w.pnlFile->isVisible());
                                    EXPECT_EQ(w.lblPath->text().toStdString(), dir.path());
                                    clickEntry(w, "good.qvm");
                                    EXPECT_TRUE(w.btnOK->isEnabled());
                                    EXPECT_EQ(w.lblNrOfMeas->text(), "2");
                                    EXPECT_FALSE(w.lblCreationTest->text().isEmpty());
                                    const QStringList nameplate{w.lblType->text(), w.lblBuilt->text(), w.lblSN->text(),
                                                                w.lblManu->text(), w.lblDesc->text(), w.lblUser->text(),
                                                                w.lblLoca->text(), w.lblInvNr->text()};
                                    // saveTest gives each nameplate field a different value, so a
                                    // label filled from the wrong field fails here.
                                    EXPECT_EQ(nameplate, QStringList({"ONAN", "1987", "NT-900", "Nordtrafo", "Step-up",
                                                                      "Grid Co", "Bay 7", "INV-3"}));
                                    // The path label follows the choice: the folder alone before
                                    // the click, folder and file name after it.
                                    EXPECT_EQ(w.lblPath->text().toStdString(), dir.file("good.qvm"));
                                    // Another folder wants a file of its own.
                                    w.stvPath->SelectPath(dir.file("other"));
                                    EXPECT_FALSE(w.btnOK->isEnabled());
                                    EXPECT_EQ(w.lboxFiles->count(), 0);
                                    w.stvPath->SelectPath(dir.path());
                                    clickEntry(w, "good.qvm");
                                    // No button is clicked in these steps, and runWith rejects a
                                    // dialog that is still open, so a true result can only come
                                    // from Return being pressed in the list.
                                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                                    QCoreApplication::sendEvent(w.lboxFiles, &enter);
                                });
    EXPECT_TRUE(opened);
    EXPECT_EQ(window.FileName, dir.file("good.qvm"));
    EXPECT_TRUE(dialogs.Calls().empty());
}

// A value wider than the preview is shortened with an ellipsis inside its group, never cut at the
// edge, and the whole of it stays in the label's text and hint.
TEST_F(FileWinTest, PreviewValuesTooWideForThePanelAreElidedNotCut) {
    // Kept as a QString for the comparisons with the label; toStdString turns it into UTF-8 for
    // the document, so the umlauts also make the trip through the file.
    const QString maker = QString::fromUtf8(
        "Transformatorenwerk Süd, Abteilung Hochspannungsprüfung und Diagnose, Werk Nord, Halle 3, "
        "Prüffeld für Leistungstransformatoren und Drosselspulen");
    TTestData test;
    test.DUTInfo.Manufacturer = maker.toStdString();
    test.DUTInfo.Type = "ONAN";
    test.AddMeasurement(TMeasInfo(), TMeasConfig());
    ASSERT_TRUE(test.SaveToFile(dir.file("wide.qvm")));
    runWith([&] { return window.ExecuteOpen(TDocumentKind::Measurement, dir.path(), ".qvm"); },
            [&](TFileWin& w) {
                clickEntry(w, "wide.qvm");
                // Pending layout and resize events have to run first, or the geometry checked
                // below could still belong to the state before the click.
                QApplication::processEvents();
                for (QLabel* label : {w.lblManu, w.lblType}) {
                    // A widget's geometry is given in its parent's coordinates, and so is the
                    // parent's contentsRect, so the two rectangles compare without mapping.
                    const QWidget* group = label->parentWidget();
                    EXPECT_TRUE(group->contentsRect().contains(label->geometry())) << "cut at the group's edge";
                }
                // A label of another class gives null here, and ASSERT then ends the steps before
                // the pointer is used.
                auto* manufacturer = dynamic_cast<TElidedLabel*>(w.lblManu);
                ASSERT_NE(manufacturer, nullptr);
                EXPECT_EQ(manufacturer->text(), maker);
                EXPECT_EQ(manufacturer->toolTip(), maker);
                // IsElided has to agree with the measured width of the full text. Agreement on
                // false would also pass, so the next check makes sure that this sample really is
                // the wide case.
                EXPECT_EQ(manufacturer->IsElided(),
                          manufacturer->fontMetrics().horizontalAdvance(maker) > manufacturer->contentsRect().width());
                EXPECT_TRUE(manufacturer->IsElided()) << "the panel is narrower than the name";
                // The short value in the same panel stays whole, so shortening depends on the
                // width and not merely on the label's class.
                EXPECT_FALSE(dynamic_cast<TElidedLabel*>(w.lblType)->IsElided());
            });
}

// A click on a file that does not load shows why in the preview's own pane, with no box, and
// leaves Open disabled with the reason as its hint.
TEST_F(FileWinTest, FilesThatDoNotLoadShowTheReasonInThePreviewAndKeepOpenDisabled) {
    // The file that loads is clicked after each bad one, to see that the same window recovers.
    saveTest(dir.file("good.qvm"), 1);
    writeFileBytes(dir.file("junk.qvm"), "not a measurement file\r\n");
    // A valid analysis under the measurement extension: the content has to decide, not the name.
    ASSERT_TRUE(TAnalysisData().SaveToFile(dir.file("analysis.qvm")));
    saveTest(dir.file("locked.qvm"), 1);
    // Only the write permissions are removed. The content stays valid and readable, so the
    // expected reason is the read-only one.
    std::filesystem::permissions(dir.file("locked.qvm"), std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_write |
                                                             std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    saveTest(dir.file("cut.qvm"), 3);
    // Half of a file with three measurements keeps its beginning intact, so the reason has to be
    // that it is cut off, not that it is no measurement file.
    std::filesystem::resize_file(dir.file("cut.qvm"), std::filesystem::file_size(dir.file("cut.qvm")) / 2);
    writeFileBytes(dir.file("empty.qvm"), "");
    // Nothing follows the version line, yet the expected reason is the newer version and not a
    // cut-off file.
    writeFileBytes(dir.file("newer.qvm"), "QMX7702 Measurement Data\r\n9.0\r\n");
    // The reasons are pointers to the program's message strings, so the texts are read when they
    // are compared and are not repeated here.
    const struct {
        const char* name;
        const std::string* reason;
    } cases[] = {{"junk.qvm", &StrNotValidMeasFile}, {"analysis.qvm", &StrNotValidMeasFile},
                 {"locked.qvm", &StrReadOnlyFile},   {"cut.qvm", &StrFileCutOff},
                 {"empty.qvm", &StrFileEmpty},       {"newer.qvm", &StrNewVersionFile}};
    for (const auto& c : cases) {
        // The call record belongs to the fixture and lasts through the whole loop, so each case
        // compares with the count at its own start.
        const std::size_t before = dialogs.Calls().size();
        runWith([&] { return window.ExecuteOpen(TDocumentKind::Measurement, dir.path(), ".qvm"); },
                [&](TFileWin& w) {
                    clickEntry(w, c.name);
                    EXPECT_FALSE(w.btnOK->isEnabled()) << c.name;
                    EXPECT_TRUE(w.lblNrOfMeas->text().isEmpty());
                    // isVisibleTo looks at the label and its parents below the window, so it tells
                    // whether the label was hidden without depending on the window itself being on
                    // screen.
                    EXPECT_TRUE(w.lblFault->isVisibleTo(&w)) << c.name;
                    // The pane shows two lines: the general opening error first, then the reason
                    // for this file.
                    EXPECT_EQ(w.lblFault->text(), ToWidgetText(StrErrOpenFile + "\r\n" + *c.reason)) << c.name;
                    EXPECT_EQ(w.btnOK->toolTip(), w.lblFault->text());
                    clickEntry(w, "good.qvm");
                    EXPECT_FALSE(w.lblFault->isVisibleTo(&w)) << "a file that loads clears the reason";
                    EXPECT_TRUE(w.btnOK->isEnabled());
                });
        EXPECT_EQ(dialogs.Calls().size(), before) << c.name << ": no box";
    }
}

TEST_F(FileWinTest, AnImportWithoutMeasurementsIsRefused) {
    // The XML is well formed and has a complete nameplate, but its only TestRecord is empty. The
    // refusal therefore comes from the lack of measurements.
    writeFileBytes(dir.file("empty.frax"),
                   "<?xml version=\"1.0\"?><Frameworx><Nameplate><Manufacturer>M</Manufacturer>"
                   "<SerialNumber>S</SerialNumber><Date format=\"yyyy-MM-dd\">2018-06-12</Date>"
                   "<Time format=\"HH:mm:ss\">09:41:00</Time></Nameplate><Frax><TestRecord/></Frax></Frameworx>");
    runWith([&] { return window.ExecuteOpen(TDocumentKind::FraxImport, dir.path(), ".frax"); },
            [&](TFileWin& w) {
                clickEntry(w, "empty.frax");
                EXPECT_FALSE(w.btnOK->isEnabled());
                // An import shows this one line only; no reason follows it, as one does for a
                // measurement file.
                EXPECT_EQ(w.lblFault->text(), "Error in opening file!");
                EXPECT_TRUE(w.lblFault->isVisibleTo(&w));
            });
    EXPECT_TRUE(dialogs.Calls().empty()) << "the preview tells it without a box";
}

// Slots 2, 5 and 9 are in use. The preview has to count them as curves 1, 2 and 3, by their place
// among the used ones and not by slot number.
TEST_F(FileWinTest, AnalysisPreviewNumbersTheUsedCurvesAndStepsWithinThem) {
    TAnalysisData analysis;
    TMeasurementData measurement;
    measurement.Config.SourceConnected = "1U";
    measurement.Config.ReceiverConnected = "1N";
    analysis.Curves.SetMeasurementCurve(2, "", measurement, 1, TDUTInfo());
    analysis.Curves.SetTitle(2, "first");
    analysis.Curves.SetMeasurementCurve(5, "", measurement, 2, TDUTInfo());
    analysis.Curves.SetTitle(5, "second");
    // Slot 9 is marked as used by hand, while slots 2 and 5 are not. The count of 3 checked below
    // therefore relies on SetMeasurementCurve marking its slot.
    analysis.Curves.SetUsed(9, true);
    analysis.Curves.SetCurveType(9, TCurveType::Difference);
    // The difference curve gets no measurement of its own. It refers to slots 2 and 5, and the
    // preview has to show these as the titles "first" and "second".
    analysis.Curves.SetSources(9, 2, 5);
    analysis.Curves.SetTitle(9, "difference");
    ASSERT_TRUE(analysis.SaveToFile(dir.file("a.qva")));

    runWith([&] { return window.ExecuteOpen(TDocumentKind::Analysis, dir.path(), ".qva"); },
            [&](TFileWin& w) {
                EXPECT_FALSE(w.pnRawDataInfo->isVisible());
                EXPECT_EQ(w.CurveInfo->title(), "Curve Info ( 0 )");
                clickEntry(w, "a.qva");
                EXPECT_TRUE(w.btnOK->isEnabled());
                EXPECT_EQ(w.lblNrOfCrvs->text(), "3");
                EXPECT_EQ(w.CurveInfo->title(), "Curve Info ( 1 )");
                EXPECT_EQ(w.lblTitle->text(), "first");
                EXPECT_EQ(w.lblCrvType->text(), "Measurement");
                EXPECT_EQ(w.lblSrc->text(), "1U");
                EXPECT_EQ(w.lblRcv->text(), "1N");
                // Stepping back from the first curve stays on it and does not wrap to the last.
                w.sbtnPrevClick();
                EXPECT_EQ(w.CurveInfo->title(), "Curve Info ( 1 )");
                w.sbtnNextClick();
                EXPECT_EQ(w.CurveInfo->title(), "Curve Info ( 2 )");
                EXPECT_EQ(w.lblTitle->text(), "second");
                // Two steps forward from curve 2 of 3: the first reaches curve 3, the second has
                // to stay there.
                w.sbtnNextClick();
                w.sbtnNextClick();
                EXPECT_EQ(w.CurveInfo->title(), "Curve Info ( 3 )");
                EXPECT_EQ(w.lblCrvType->text(), "Difference");
                // A difference curve swaps the two detail panels, since it has source curves to
                // show in place of terminals.
                EXPECT_TRUE(w.pnDiff->isVisible());
                EXPECT_FALSE(w.pnRaw->isVisible());
                EXPECT_EQ(w.lblCrv1->text(), "first");
                EXPECT_EQ(w.lblCrv2->text(), "second");
            });
}

// The extension is added unless the name already ends in it, in upper or lower case. Another
// extension is not replaced, so "t1.qva" becomes "t1.qva.qvm".
TEST(FileWin, AppendExtensionIgnoresCase) {
    EXPECT_EQ(TFileWin::AppendExtension("t1.QVM", ".qvm"), "t1.QVM");
    EXPECT_EQ(TFileWin::AppendExtension("t1", ".qvm"), "t1.qvm");
    EXPECT_EQ(TFileWin::AppendExtension("t1.qva", ".qvm"), "t1.qva.qvm");
}

TEST_F(FileWinTest, SaveReturnsTheTypedNameWithOneExtension) {
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {{"t1.QVM", "t1.QVM"}, {"t1", "t1.qvm"}};
    for (const auto& c : cases) {
        const bool saved =
            runWith([&] { return window.ExecuteSave(TDocumentKind::Measurement, dir.path(), TExistingFileQuestion::Overwrite,
                                                    "Proposed.qvm", ".qvm"); },
                    [&](TFileWin& w) {
                        EXPECT_EQ(w.windowTitle(), "Save File");
                        // The proposed name appears without its extension. Both cases use the same
                        // window, so in the second one the name typed in the first must be gone
                        // again.
                        EXPECT_EQ(w.edNewFile->text(), "Proposed");
                        // Without a name there is nothing to save: OK goes off and the path label
                        // falls back to the folder alone.
                        w.edNewFile->clear();
                        EXPECT_FALSE(w.btnOK->isEnabled());
                        EXPECT_EQ(w.lblPath->text().toStdString(), dir.path());
                        w.edNewFile->setText(c.typed);
                        // The label shows the final path before OK is clicked, so typing "t1"
                        // already gives a path ending in "t1.qvm".
                        EXPECT_EQ(w.lblPath->text().toStdString(), dir.file(c.saved));
                        w.btnOK->click();
                    });
        EXPECT_TRUE(saved) << c.typed;
        EXPECT_EQ(window.FileName, dir.file(c.saved));
    }
}

TEST_F(FileWinTest, SavingOverAnExistingFileAsksAndStaysOpenOnNo) {
    writeFileBytes(dir.file("old.qvm"), "x");
    // The answers are used in order. The first click on OK gets No and leaves the dialog open; the
    // second gets Yes and accepts it.
    dialogs.AnswerYesNo(false);
    dialogs.AnswerYesNo(true);
    int asked = 0;
    const bool saved =
        runWith([&] { return window.ExecuteSave(TDocumentKind::Measurement, dir.path(), TExistingFileQuestion::Append,
                                                "new.qvm", ".qvm"); },
                [&](TFileWin& w) {
                    clickEntry(w, "old.qvm");
                    // When saving, a click on an existing file takes its name without the
                    // extension into the edit, replacing the proposed "new".
                    EXPECT_EQ(w.edNewFile->text(), "old");
                    w.btnOK->click();
                    // Counted between the two clicks, because afterwards the record holds both
                    // questions.
                    asked = static_cast<int>(dialogs.Calls().size());
                    EXPECT_TRUE(w.isVisible());
                    w.btnOK->click();
                });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(saved);
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    // The question speaks of appending because ExecuteSave was given
    // TExistingFileQuestion::Append.
    EXPECT_EQ(dialogs.Calls()[0].Text, "File Exists!\r\nThe data will be appended to this file.\r\n\r\nContinue?");
    EXPECT_EQ(window.FileName, dir.file("old.qvm"));
}

TEST_F(FileWinTest, ExportOfAnAnalysisIsCsvOnly) {
    // Starts from the type an analysis cannot use, so that the dialog has to change the
    // program-wide setting itself.
    ExportType = TExportType::IecXml;
    const bool chosen = runWith([&] { return window.ExecuteExport(TDocumentKind::Analysis, dir.path()); },
                                [&](TFileWin& w) {
                                    EXPECT_TRUE(w.rbExpCSV->isChecked());
                                    // Both buttons are disabled, even the checked one, as there is
                                    // nothing left to choose.
                                    EXPECT_FALSE(w.rbExpCSV->isEnabled());
                                    EXPECT_FALSE(w.rbExpIEC->isEnabled());
                                    EXPECT_TRUE(w.btnOK->isEnabled());
                                    w.btnOK->click();
                                });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(ExportType, TExportType::Csv);
    EXPECT_EQ(window.Folder, dir.path());

    // A separate window for measurements, where IEC can be chosen. It starts from Csv, which the
    // export above left in ExportType.
    TFileWin measurements;
    runWith([&] { return measurements.ExecuteExport(TDocumentKind::Measurement, dir.path()); },
            [&](TFileWin& w) {
                EXPECT_TRUE(w.rbExpIEC->isEnabled());
                w.rbExpIEC->click();
                w.btnOK->click();
            });
    EXPECT_EQ(ExportType, TExportType::IecXml);
    // ExportType is program-wide and outlives the fixture, so it is set to Csv for the tests that
    // follow.
    ExportType = TExportType::Csv;
}

TEST_F(FileWinTest, FolderModeListsSubFoldersAndPicksSiblingsByClicks) {
    std::filesystem::create_directories(dir.file("a/deep"));
    std::filesystem::create_directories(dir.file("b"));
    // A plain file must not be listed. The count of 2 below stands for "a" and "b"; "deep" lies
    // one level further down.
    writeFileBytes(dir.file("file.txt"), "x");
    const bool chosen = runWith([&] { return window.ExecuteSelectFolder(TDocumentKind::Measurement, dir.path()); },
                                [&](TFileWin& w) {
                                    EXPECT_EQ(w.windowTitle(), "Select a Folder");
                                    EXPECT_FALSE(w.edNewFile->isVisible());
                                    EXPECT_EQ(w.lboxFiles->count(), 2);
                                    // A click chooses a folder without entering it: the list still
                                    // holds "b" afterwards, or the next click would not find it.
                                    // The chosen path ends in a slash.
                                    clickEntry(w, "a");
                                    EXPECT_EQ(w.lblPath->text().toStdString(), dir.file("a/"));
                                    clickEntry(w, "b");
                                    EXPECT_EQ(w.lblPath->text().toStdString(), dir.file("b/"));
                                    w.btnOK->click();
                                });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(window.Folder, dir.file("b/"));
}

TEST_F(FileWinTest, NewFolderIsCreatedOnceAndAnExistingOneIsReported) {
    runWith([&] { return window.ExecuteSelectFolder(TDocumentKind::Measurement, dir.path()); },
            [&](TFileWin& w) {
                // One name with a slash creates both levels, and Folder moves to the inner one.
                w.edNewFolder->setText("made/inner");
                w.btnNewFolderClick();
                EXPECT_TRUE(std::filesystem::is_directory(dir.file("made/inner")));
                EXPECT_EQ(w.Folder, dir.file("made/inner/"));
                // Back in the parent folder, "made" already exists as the outer level of the
                // folder just created.
                w.stvPath->SelectPath(dir.path());
                w.edNewFolder->setText("made");
                w.btnNewFolderClick();
                // An existing folder is reported but not entered, so Folder stays where it was.
                EXPECT_EQ(w.Folder, dir.path());
            });
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Text, "Following folder exists!\r\n\r\n\"" + dir.file("made") + "\"");
}

// The program's own Qt dialogs with the file dialog installed, as the running program has them.
class FileWinThroughQtDialogs : public testing::Test {
  protected:
    FileWinThroughQtDialogs() {
        InstallWindowDialogs(&qt_);
        InstallFileWin();
    }
    // The destructor body runs before the members are destroyed, so both program-wide hooks are
    // cleared while qt_ still exists.
    ~FileWinThroughQtDialogs() override {
        InstallFileDialogRunner(nullptr);
        InstallWindowDialogs(nullptr);
    }
    TempDir dir;
    QtWindowDialogs qt_;
    AutoResponder responder_;
};

TEST_F(FileWinThroughQtDialogs, OpeningATestRunsTheFileDialog) {
    saveTest(dir.file("t.qvm"), 3);
    // The folder is program-wide. It is put back right after Open, before the checks, so a failed
    // check cannot leave the temporary folder in it.
    const std::string savedFolder = MeasurementFolder;
    MeasurementFolder = dir.path();
    // The test never touches a window of its own: Open brings up the dialog through the installed
    // runner, and the responder finds it by name.
    responder_.Answer("FileWin", [&](QWidget& dialog) {
        auto& w = static_cast<TFileWin&>(dialog);
        clickEntry(w, "t.qvm");
        w.btnOK->click();
    });
    TTestData test;
    EXPECT_TRUE(test.Open());
    MeasurementFolder = savedFolder;
    EXPECT_EQ(test.FileName, dir.file("t.qvm"));
    EXPECT_EQ(test.GetMeasurementCount(), 3);
}

TEST_F(FileWinThroughQtDialogs, FolderAndCancelledChoicesComeBackAsTheyShould) {
    std::filesystem::create_directories(dir.file("r"));
    // Two answers are set up for the same dialog and used in order: this one picks folder "r" in
    // the first call below, the next closes the dialog in the second.
    responder_.Answer("FileWin", [&](QWidget& dialog) {
        auto& w = static_cast<TFileWin&>(dialog);
        clickEntry(w, "r");
        w.btnOK->click();
    });
    responder_.Click("FileWin", "btnClose");
    EXPECT_EQ(qt_.ExecuteSelectFolder(TDocumentKind::Measurement, dir.path()), dir.file("r/"));
    // A cancelled dialog gives no value at all, which the caller can tell apart from a path.
    EXPECT_EQ(qt_.ExecuteOpen(TDocumentKind::Measurement, dir.path(), ".qvm"), std::nullopt);
}

TEST_F(FileWinThroughQtDialogs, ChartImagesAreSavedUnderTheTypedNameAndChosenType) {
    const std::string savedFolder = ImageFolder;
    ImageFolder = dir.path();
    TChartPanel panel;
    panel.Initialize(false, false, false, false, false, true, false, true);
    panel.resize(400, 300);
    responder_.Answer("FileWin", [&](QWidget& dialog) {
        auto& w = static_cast<TFileWin&>(dialog);
        EXPECT_FALSE(w.pnRawDataInfo->isVisible());
        EXPECT_EQ(w.cbFileExt->count(), 4);
        w.edNewFile->setText("c1");
        // The type is looked up by its text, so the test does not depend on the order of the list.
        w.cbFileExt->setCurrentIndex(w.cbFileExt->findText(".gif"));
        w.btnOK->click();
    });
    // The click returns only after the dialog has closed and the image is written, so the file can
    // be checked straight away.
    panel.findChild<QToolButton*>("sbtnSaveImage")->click();
    ImageFolder = savedFolder;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("c1.gif")));
    // The chosen type stays in a program-wide setting, which is why the test sets it to ".bmp" at
    // the end.
    EXPECT_EQ(ImageFileExt, ".gif");
    ImageFileExt = ".bmp";
}

}  // namespace
