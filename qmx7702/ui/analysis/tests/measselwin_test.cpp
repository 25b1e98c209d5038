/*
 * Runs the dialog that picks one measurement, either from the program's test or from a file the
 * user loads or imports. The fixture keeps both sides apart: program is handed over by pointer,
 * while files end up in the window's OwnTest, and ShownTest tells which one is on display. File
 * dialogs are answered from a script queued before the run, with real files written to a temporary
 * folder. The window survives the end of Execute, so caption and tests can be compared after it.
 */
#include "ui/analysis/measselwin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/exchange/iecxml_export.h"
#include "core/tests/support/temp_dir.h"
#include "ui/analysis/importmeaswin.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/measurement/meashispanel.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

// Each measurement names its source terminal, so a test can tell them apart.
void addMeasurements(TTestData& test, const std::vector<std::string>& sources) {
    for (const std::string& source : sources) {
        TMeasConfig config;
        config.SetStages({{100.0, 1000.0, 1, 2}});
        config.SourceConnected = source;
        config.ReceiverConnected = "X1";
        // AddMeasurement returns the index of the stored measurement, which the points go into.
        // They match the stage above: two points, from 100 to 1000 Hz.
        TMeasurementData& m = *test.GetMeasurement(test.AddMeasurement(TMeasInfo(), config));
        m.AddPoint(100.0, -3.0, 10.0, 1.0, 0.5);
        m.AddPoint(1000.0, -9.0, -45.0, 1.0, 0.5);
    }
}

std::string writeTest(const TempDir& dir, const std::string& name, const std::vector<std::string>& sources,
                      const std::string& serial) {
    TTestData test;
    test.DUTInfo.SerialNumber = serial;
    addMeasurements(test, sources);
    const std::string path = dir.file(name);
    EXPECT_TRUE(test.SaveToFile(path));
    return path;
}

std::string damagedFile(const TempDir& dir) {
    const std::string path = dir.file("damaged.qvm");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is handed out. The file exists, so a load fails on its content.
    std::ofstream(path) << "not a measurement file";
    return path;
}

void clickNext(TMeasSelWin& window) {
    window.MeasHis->btnNext->click();
}

class MeasSelWinTest : public ::testing::Test {
  protected:
    MeasSelWinTest() {
        savedFolder_ = MeasurementFolder;
        // The folder is a global setting; it is redirected before the window exists and put back
        // by the destructor.
        MeasurementFolder = dir.path();
        window = std::make_unique<TMeasSelWin>(&program);
    }
    ~MeasSelWinTest() override {
        // The window goes first, while the folder and the test it points to are still in place.
        window.reset();
        MeasurementFolder = savedFolder_;
    }

    std::string caption() const { return window->windowTitle().toStdString(); }
    std::vector<std::string> errors() const {
        return dialogs.Messages();
    }

    // Runs the dialog, lets the action work inside it and closes it with Cancel.
    void runInside(const std::function<void()>& action) {
        AutoResponder responder;
        responder.Answer("MeasSelWin", [&](QWidget&) {
            // The action must leave the dialog open, because Cancel is clicked next and Execute is
            // expected to return false.
            action();
            window->btnCancel->click();
        });
        std::string file;
        const TDUTInfo* nameplate = nullptr;
        const TMeasurementData* measurement = nullptr;
        std::int32_t number = 0;
        EXPECT_FALSE(window->Execute(file, nameplate, measurement, number));
    }

    // Order matters: members are destroyed in reverse, so the program's test outlives the window
    // that holds a pointer to it.
    TempDir dir;
    ScriptedDialogs dialogs;
    TTestData program;
    std::unique_ptr<TMeasSelWin> window;

  private:
    std::string savedFolder_;
};

TEST_F(MeasSelWinTest, AddIsDisabledWhileTheShownTestIsEmpty) {
    // Starts as true, so the test fails if the action never runs.
    bool addEnabled = true;
    QWidget* focused = nullptr;
    runInside([&] {
        addEnabled = window->btnAdd->isEnabled();
        focused = window->focusWidget();
    });
    EXPECT_FALSE(addEnabled);
    EXPECT_EQ(caption(), "Select a Measurement - Actual");
    EXPECT_EQ(focused, window->btnCancel);
}

TEST_F(MeasSelWinTest, AddReturnsTheShownMeasurementWithItsTestsFileAndNameplate) {
    program.FileName = "/data/Program.qvm";
    program.DUTInfo.SerialNumber = "P-1";
    addMeasurements(program, {"A", "B", "C"});
    AutoResponder responder;
    // runInside does not fit here: Add itself has to close the dialog and make Execute return
    // true.
    responder.Answer("MeasSelWin", [&](QWidget&) {
        clickNext(*window);
        window->btnAdd->click();
    });
    std::string file;
    const TDUTInfo* nameplate = nullptr;
    const TMeasurementData* measurement = nullptr;
    std::int32_t number = 0;
    ASSERT_TRUE(window->Execute(file, nameplate, measurement, number));
    // The number counts from 1 and the index from 0: one step from the first of three measurements
    // gives number 2 and index 1. Both pointers lead into program and are valid only while it
    // lives.
    EXPECT_EQ(number, 2);
    EXPECT_EQ(measurement, program.GetMeasurement(1));
    EXPECT_EQ(nameplate, &program.DUTInfo) << "not a copy";
    EXPECT_EQ(file, "/data/Program.qvm");
}

TEST_F(MeasSelWinTest, AnExternalFileIsShownUnderItsNameAndStaysAfterActual) {
    const std::string path = writeTest(dir, "Loaded.qvm", {"A", "B", "C"}, "L-1");
    dialogs.AnswerOpen(path);
    std::string loadedCaption;
    bool addEnabled = false;
    runInside([&] {
        window->btnExternalFile->click();
        loadedCaption = caption();
        addEnabled = window->btnAdd->isEnabled();
        window->btnActual->click();
    });
    EXPECT_EQ(loadedCaption, "Select a Measurement - Loaded.qvm");
    EXPECT_TRUE(addEnabled);
    EXPECT_EQ(caption(), "Select a Measurement - Actual");
    EXPECT_EQ(window->ShownTest(), &program);
    // Going back to the program's test does not drop the file: its three measurements are still
    // held.
    EXPECT_EQ(window->OwnTest().GetMeasurementCount(), 3);
    EXPECT_EQ(window->OwnTest().FileName, path);
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls()[0].Function, "ExecuteOpen");
    EXPECT_NE(dialogs.Calls()[0].Text.find(dir.path()), std::string::npos) << "starts in the measurement folder";
}

// A failed load leaves what is shown, the own test and the caption as they were, whichever test
// is shown.
TEST_F(MeasSelWinTest, AFailedLoadChangesNothing) {
    addMeasurements(program, {"P"});
    const std::string good = writeTest(dir, "Good.qvm", {"A", "B"}, "G-1");
    const std::string bad = damagedFile(dir);
    for (bool externalShown : {false, true}) {
        SCOPED_TRACE(externalShown ? "external file shown" : "program's test shown");
        window = std::make_unique<TMeasSelWin>(&program);
        if (externalShown)
            dialogs.AnswerOpen(good);
        // Answers are used up in the order queued, so the good file goes first and the damaged one
        // to the second click.
        dialogs.AnswerOpen(bad);
        std::string before;
        const TTestData* shownBefore = nullptr;
        std::string hisCountBefore;
        std::string hisCountAfter;
        std::vector<std::string> messages;
        runInside([&] {
            if (externalShown)
                window->btnExternalFile->click();
            before = caption();
            shownBefore = window->ShownTest();
            hisCountBefore = window->MeasHis->lblMeasT->text().toStdString();
            // The record of calls grows over both passes and includes the good load, so only
            // entries after this count belong to the failing click.
            const std::size_t callsBefore = dialogs.Calls().size();
            window->btnExternalFile->click();
            for (std::size_t i = callsBefore; i < dialogs.Calls().size(); ++i)
                if (dialogs.Calls()[i].Function == "ShowMessage")
                    messages.push_back(dialogs.Calls()[i].Text);
            hisCountAfter = window->MeasHis->lblMeasT->text().toStdString();
        });
        EXPECT_EQ(caption(), before);
        EXPECT_EQ(window->ShownTest(), shownBefore);
        EXPECT_EQ(hisCountAfter, hisCountBefore);
        EXPECT_EQ(window->MeasHis->Document(), shownBefore);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.back().find(StrErrOpenFile), std::string::npos) << messages.back();
        EXPECT_NE(messages.back().find(std::filesystem::path(bad).filename().string()), std::string::npos)
            << messages.back();
        EXPECT_EQ(program.GetMeasurementCount(), 1);
        EXPECT_EQ(program.FileName, "");
        if (externalShown) {
            // Reading straight into the own test could have lost the good file's name,
            // measurements or serial number, so these three are compared.
            EXPECT_EQ(window->OwnTest().FileName, good);
            EXPECT_EQ(window->OwnTest().GetMeasurementCount(), 2);
            EXPECT_EQ(window->OwnTest().DUTInfo.SerialNumber, "G-1");
        } else {
            EXPECT_EQ(window->OwnTest().GetMeasurementCount(), 0);
        }
    }
}

TEST_F(MeasSelWinTest, ClosingTheImportPopupOutsideImportsNothing) {
    addMeasurements(program, {"P"});
    std::string before;
    QRect popup;
    runInside([&] {
        before = caption();
        // The popup opens inside the Import click, which returns after it closes, so a second
        // responder has to be ready before.
        AutoResponder inner;
        inner.Answer("ImportMeasWin", [&](QWidget& dialog) {
            popup = dialog.geometry();
            // An open popup receives presses outside itself too, with positions relative to its
            // corner: -5, -5 is above and left of it.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(-5, -5), dialog.mapToGlobal(QPointF(-5, -5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &press);
        });
        window->btnImport->click();
    });
    EXPECT_EQ(caption(), before);
    EXPECT_EQ(window->ShownTest(), &program);
    EXPECT_TRUE(dialogs.Calls().empty()) << "no file dialog, no message";
    const QPoint importTop = window->btnImport->mapToGlobal(QPoint(window->btnImport->width() / 2, 0));
    // QRect::bottom() is the last row inside, top + height - 1, so adding 1 gives the edge. With
    // the button at y = 400 that edge must be at 394.
    EXPECT_EQ(popup.bottom() + 1, importTop.y() - 6);
    EXPECT_LE(std::abs(popup.center().x() - importTop.x()), 1);
}

TEST_F(MeasSelWinTest, AnImportedIecFileIsShownWithItsMeasurements) {
    TTestData source;
    source.DUTInfo.SerialNumber = "IEC-9";
    addMeasurements(source, {"H1"});
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(source, dir.path(), &written));
    ASSERT_EQ(written.size(), 1u);
    dialogs.AnswerOpen(written[0]);
    runInside([&] {
        AutoResponder inner;
        inner.Answer("ImportMeasWin", [](QWidget& dialog) { dialog.findChild<QToolButton*>("sbIec")->click(); });
        window->btnImport->click();
    });
    const std::string name = written[0].substr(written[0].find_last_of('/') + 1);
    EXPECT_EQ(caption(), "Select a Measurement - " + name);
    ASSERT_EQ(window->ShownTest(), &window->OwnTest());
    EXPECT_EQ(window->OwnTest().GetMeasurementCount(), 1);
    EXPECT_EQ(window->OwnTest().GetMeasurement(0)->Config.SourceConnected, "H1");
    EXPECT_EQ(window->OwnTest().FileName, written[0]);
    // One recorded call means the open dialog and no message after it.
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Function, "ExecuteOpen");
}

TEST_F(MeasSelWinTest, TheSystemStateMessageShowsTheProgramsTestAgain) {
    dialogs.AnswerOpen(writeTest(dir, "Loaded.qvm", {"A"}, "L-1"));
    runInside([&] { window->btnExternalFile->click(); });
    // Without this the test could pass for the wrong reason, since program is also what a new
    // window shows.
    ASSERT_EQ(window->ShownTest(), &window->OwnTest());
    BroadcastMessage(WM_SYSTEM_STATE, kSystemStarted, 0);
    // The broadcast arrives as a posted event. The dialog is already closed here, so the window
    // must react without being open.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->ShownTest(), &program);
    EXPECT_EQ(caption(), "Select a Measurement - Actual");
}

}  // namespace
