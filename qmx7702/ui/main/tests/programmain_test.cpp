#include "ui/main/programmain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QGuiApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/analysis/curve.h"
#include "core/base/folders.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/document/testdata.h"
#include "core/program/restartsetup.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/measurement.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/widgettext.h"
#include "ui/analysis/analysispanel.h"
#include "ui/dialogs/filewin.h"
#include "ui/dialogs/optionwin.h"
#include "ui/main/mainwin.h"
#include "ui/main/tests/start_prompt.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/measurement/qtmessagepump.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/language_files.h"

namespace {

TMainWin* runningMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TMainWin*>(widget))
            return main;
    return nullptr;
}

// Runs the action in the program's event loop once its main window has been shown.
void onceRunning(std::function<void(TMainWin&)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action)] {
        TMainWin* main = runningMainWindow();
        if (!main || !main->FirstShowDone())
            return;
        poll->stop();
        poll->deleteLater();
        action(*main);
    });
    poll->start(std::chrono::milliseconds(10));
}

// Two languages to choose from; choosing the other one offers the restart.
void chooseOtherLanguage(TMainWin& main) {
    TOptionWin& options = main.OptionWin();
    options.LoadControls();
    options.cbLanguage->setCurrentIndex(options.cbLanguage->currentIndex() == 0 ? 1 : 0);
}

class ProgramStart : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(RestartSetupFileName());  // what an earlier test's restart kept
        WriteLanguageFile("aa", "[General]\nLanguage=First\n");
        WriteLanguageFile("bb", "[General]\nLanguage=Second\n");
    }
    TProgramStart start() {
        return {{"/sim", "--some arg"}, [this](const std::vector<std::string>& parameters) {
                    QLockFile probe(QString::fromStdString(InstanceLockFileName()));
                    lockFreeAtRestart = probe.tryLock(0);
                    restartParameters = parameters;
                    ++restarts;
                }};
    }
    int restarts = 0;
    bool lockFreeAtRestart = false;
    std::vector<std::string> restartParameters;
};

TEST_F(ProgramStart, ASecondCopyIsToldAndEndsWithoutAWindow) {
    QLockFile first(QString::fromStdString(InstanceLockFileName()));
    ASSERT_TRUE(first.tryLock(0));
    AutoResponder responder;
    QString shown;
    responder.Answer("MessageDlg", [&](QWidget& box) {
        shown = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).accept();
    });
    EXPECT_EQ(ProgramMain(start()), 1);
    EXPECT_EQ(shown, ToWidgetText("QMX7702 is running,\r\n\r\nMultiple startup is not possible !"));
    EXPECT_EQ(runningMainWindow(), nullptr);
    EXPECT_EQ(restarts, 0);
}

TEST_F(ProgramStart, ALanguageChangeRestartsOnceTheGuardIsFree) {
    AutoResponder responder;
    responder.Click("MessageDlg", "btnYes");  // restart now?
    onceRunning(chooseOtherLanguage);
    EXPECT_EQ(ProgramMain(start()), 0);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(lockFreeAtRestart);
    EXPECT_EQ(restartParameters, (std::vector<std::string>{"/sim", "--some arg", "/restarted"}))
        << "started as before, marked as the restart's copy";
}

// The saved documents come back with the page that was shown; the parameters of the copy before
// them stay, the documents it named give way.
TEST_F(ProgramStart, ARestartOpensTheSavedDocumentsAgain) {
    const TempDir folder;
    const std::string test = folder.file("T1.qvm");
    const std::string analysis = folder.file("A1.qva");
    {
        AutoResponder responder;
        responder.Click("MessageDlg", "btnYes");  // restart now?
        std::string openedAtStart;
        onceRunning([&](TMainWin& main) {
            openedAtStart = TestData->FileName;
            ASSERT_TRUE(TestData->SaveToFile(test));
            TestData->FileName = test;
            ASSERT_TRUE(AnalysisData->SaveToFile(analysis));
            AnalysisData->FileName = analysis;
            main.miAnalysis->trigger();
            chooseOtherLanguage(main);
        });
        // What a restart before this one named.
        const std::string before = folder.file("T0.qvm");
        ASSERT_TRUE(TTestData().SaveToFile(before));
        TProgramStart first = start();
        first.Parameters.push_back(before);
        EXPECT_EQ(ProgramMain(first), 0);
        EXPECT_EQ(openedAtStart, before);
    }
    ASSERT_EQ(restarts, 1);
    EXPECT_EQ(restartParameters,
              (std::vector<std::string>{"/sim", "--some arg", test, analysis, "/restarted"}));

    TDocumentFiles reopened;
    std::uint8_t page = 0;
    onceRunning([&](TMainWin& main) {
        QApplication::processEvents();  // what the first show broadcast, the documents' changes too
        reopened = {TestData->FileName, AnalysisData->FileName};
        page = ApplicationPage;
        main.miExit->trigger();
    });
    EXPECT_EQ(ProgramMain({restartParameters, nullptr}), 0);
    EXPECT_EQ(reopened, (TDocumentFiles{test, analysis}));
    EXPECT_EQ(page, 1) << "the analysis page, as it was left";
}

struct TAxes {
    double LeftMin, LeftMax, BottomMin, BottomMax;
    bool operator==(const TAxes&) const = default;
};

void PrintTo(const TAxes& a, std::ostream* out) {
    *out << "left " << a.LeftMin << ".." << a.LeftMax << " bottom " << a.BottomMin << ".." << a.BottomMax;
}

TAxes magnitudeAxes(TMainWin& main) {
    const TChartPanel& chart = *main.AnalysisPanel().Chart(cdMagnitude);
    return {chart.GetLeftAxisMin(), chart.GetLeftAxisMax(), chart.GetBottomAxisMin(), chart.GetBottomAxisMax()};
}

// An analysis of one curve lying near -39.5 dB, its magnitude axes kept in the file around it.
TAnalysisData analysisNear39dB() {
    TMeasurementData measurement;
    measurement.Config.SetStages({{1e3, 1e5, 1, 50}});
    for (int i = 0; i < 50; ++i)
        measurement.AddPoint(1e3 * std::pow(100.0, i / 49.0), -39.5 - 0.01 * i, -10.0, 1.0, 0.0106);
    measurement.Series.Smooth(1);
    measurement.CalcImpedance();
    TAnalysisData analysis;
    analysis.Curves.SetMeasurementCurve(1, "t1.qvm", measurement, 1, TDUTInfo());
    analysis.StoreChartAxes(cdMagnitude, {0, -45.0, -35.0, 1, 1e3, 1e5, ""});
    return analysis;
}

void saveAnalysisNear39dB(const std::string& path) {
    ASSERT_TRUE(analysisNear39dB().SaveToFile(path));
}

void typeInto(QLineEdit* field, const char* text) {
    field->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

// A language change's restart brings the analysis back as File, Open shows it, on the axes its
// file keeps rather than those a fresh page starts with, and the measurement page with the set-up
// and conditions the user had typed.
TEST_F(ProgramStart, ARestartShowsTheAnalysisAsOpeningItDoesAndKeepsThePagesSetup) {
    const TempDir folder;
    const std::string analysisFile = folder.file("A1.qva");
    saveAnalysisNear39dB(analysisFile);
    {
        AutoResponder responder;
        responder.Click("MessageDlg", "btnYes");  // restart now?
        onceRunning([&](TMainWin& main) {
            ASSERT_TRUE(AnalysisData->OpenFile(analysisFile));
            main.miAnalysis->trigger();
            TMeasurementPanel& page = *main.MeasurementPanel;
            typeInto(page.edStartFreq, "20 Hz");
            typeInto(page.edStopFreq, "2 MHz");
            typeInto(page.edSweepPoints, "200");
            typeInto(page.edSource, "H1");
            typeInto(page.edReceiver, "X1");
            typeInto(page.edOperator, "Ada");
            typeInto(page.edTempOil, "25 °C");
            chooseOtherLanguage(main);
        });
        EXPECT_EQ(ProgramMain(start()), 0);
    }
    ASSERT_EQ(restarts, 1);

    std::optional<TAxes> reopened, opened;
    TMeasConfig config;
    TMeasInfo info;
    QString startShown, sourceShown;
    onceRunning([&](TMainWin& main) {
        QApplication::processEvents();  // what the first show broadcast, the documents' changes too
        reopened = magnitudeAxes(main);
        config = main.MeasurementPanel->MeasConfig();
        info = main.MeasurementPanel->MeasInfo();
        startShown = main.MeasurementPanel->edStartFreq->text();
        sourceShown = main.MeasurementPanel->edSource->text();

        main.AnalysisPanel().Chart(cdMagnitude)->SetLeftAxisRange(-20.0, 0.0);
        AnalysisFolder = folder.path();
        AutoResponder fileDialog;
        fileDialog.Answer("FileWin", [](QWidget& dialog) {
            auto& files = static_cast<TFileWin&>(dialog);
            const auto items = files.lboxFiles->findItems("A1.qva", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            files.lboxFiles->setCurrentItem(items.front());
            files.lboxFilesClick();
            files.btnOK->click();
        });
        main.miOpen->trigger();
        QApplication::processEvents();
        opened = magnitudeAxes(main);
        main.miExit->trigger();
    });
    EXPECT_EQ(ProgramMain({restartParameters, nullptr}), 0);
    ASSERT_TRUE(reopened && opened);
    EXPECT_EQ(*reopened, *opened);
    EXPECT_EQ(*opened, (TAxes{-45.0, -35.0, 1e3, 1e5})) << "the axes the file keeps";

    ASSERT_EQ(config.Stages.size(), 1u);
    EXPECT_DOUBLE_EQ(config.Stages[0].StartFrequency, 20.0);
    EXPECT_DOUBLE_EQ(config.Stages[0].StopFrequency, 2e6);
    EXPECT_EQ(config.Stages[0].PointsPerSweep, 200);
    EXPECT_EQ(config.SourceConnected, "H1");
    EXPECT_EQ(config.ReceiverConnected, "X1");
    EXPECT_EQ(info.Operator, "Ada");
    EXPECT_DOUBLE_EQ(info.OilTemperature, 25.0);
    EXPECT_EQ(startShown, "20 Hz");
    EXPECT_EQ(sourceShown, "H1");
}

// The question to save a changed analysis, closed, keeps the program open: the language chosen
// stays stored for the next start, and the program says so.
TEST_F(ProgramStart, ARestartCancelledAtTheSaveQuestionLeavesTheChangeForTheNextStart) {
    AutoResponder responder;
    responder.Click("MessageDlg", "btnYes");     // restart now?
    responder.Click("MessageDlg", "btnCancel");  // the changed analysis: the question closed
    QString told;
    responder.Answer("MessageDlg", [&](QWidget& box) {
        told = static_cast<QMessageBox&>(box).text();
        // Without the message this is already the question at the exit: the program still ends.
        const char* button = box.findChild<QAbstractButton*>("btnOK") ? "btnOK" : "btnNo";
        box.findChild<QAbstractButton*>(button)->click();
    });
    responder.Click("MessageDlg", "btnNo");  // at the exit: not saved
    std::string running;
    onceRunning([&](TMainWin& main) {
        running = Lang->LanguageCode();
        *AnalysisData = analysisNear39dB();  // never saved
        chooseOtherLanguage(main);
        EXPECT_TRUE(main.isVisible());
        main.miExit->trigger();
    });
    EXPECT_EQ(ProgramMain(start()), 0);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(told, ToWidgetText(StrRestartNotDone));
    const TLanguage next;
    EXPECT_NE(next.LanguageCode(), running) << "the next start has the language chosen";
    EXPECT_TRUE(next.HasLanguageFile());
}

// A restart that kept the page's set-up but did not start leaves it to no ordinary start.
TEST_F(ProgramStart, AnOrdinaryStartTakesNoSetupKeptForARestart) {
    TMeasConfig kept;
    kept.SetStages({{20.0, 2e6, 1, 200}});
    kept.SourceConnected = "H1";
    TMeasInfo keptInfo;
    keptInfo.Operator = "Ada";
    ASSERT_TRUE(KeepSetupForRestart(keptInfo, kept));

    TMeasConfig config;
    TMeasInfo info;
    onceRunning([&](TMainWin& main) {
        config = main.MeasurementPanel->MeasConfig();
        info = main.MeasurementPanel->MeasInfo();
        main.miExit->trigger();
    });
    EXPECT_EQ(ProgramMain(start()), 0);
    EXPECT_EQ(config.SourceConnected, "");
    EXPECT_EQ(info.Operator, "");
    ASSERT_EQ(config.Stages.size(), 1u);
    EXPECT_NE(config.Stages[0].PointsPerSweep, 200) << "the default sweep";
    EXPECT_FALSE(std::filesystem::exists(RestartSetupFileName())) << "no later start takes it either";
}

// New measurements are offered for saving before the program ends for the restart; left unsaved,
// there is no document to open again.
TEST_F(ProgramStart, ARestartAsksToSaveNewMeasurementsFirst) {
    AutoResponder responder;
    responder.Click("MessageDlg", "btnYes");  // restart now?
    QString asked;
    responder.Answer("MessageDlg", [&](QWidget& box) {
        asked = static_cast<QMessageBox&>(box).text();
        box.findChild<QAbstractButton*>("btnNo")->click();
    });
    onceRunning([&](TMainWin& main) {
        TestData->AddMeasurement(TMeasInfo{}, TMeasConfig{});
        TestData->NewMeasurementCount = 1;
        chooseOtherLanguage(main);
    });
    EXPECT_EQ(ProgramMain(start()), 0);
    EXPECT_EQ(asked, ToWidgetText(StrLastMeasNotSaved));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(restartParameters, (std::vector<std::string>{"/sim", "--some arg", "/restarted"}));
}

std::vector<std::string> qtWarnings;

// The offscreen platform the tests run on says so when a window's size limits change (a message
// box's do); that tells what the platform lacks, not what the program does.
bool offscreenShortcoming(const QString& text) {
    return QGuiApplication::platformName() == QLatin1String("offscreen") &&
           text == QLatin1String("This plugin does not support propagateSizeHints()");
}

void recordQtWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && !offscreenShortcoming(text))
        qtWarnings.push_back(text.toStdString());
}

// Charts in tabs not yet shown have no size: drawing them would print painter warnings.
TEST_F(ProgramStart, StartsAndQuitsWithoutAQtWarning) {
    const struct {
        const char* name;
        std::function<void(TMainWin&)> run;
        bool restartAsked;
    } runs[] = {
        {"start and quit", [](TMainWin& main) { main.miExit->trigger(); }, false},
        {"with the analysis page shown",
         [](TMainWin& main) {
             main.miAnalysis->trigger();
             QApplication::processEvents();
             main.miMeasurement->trigger();
             QApplication::processEvents();
             main.miExit->trigger();
         },
         false},
        {"a language change's restart", chooseOtherLanguage, true},
    };
    for (const auto& [name, run, restartAsked] : runs) {
        std::optional<AutoResponder> responder;
        if (restartAsked)
            responder.emplace().Click("MessageDlg", "btnYes");  // restart now?
        qtWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordQtWarning);
        onceRunning(run);
        const int code = ProgramMain(start());
        qInstallMessageHandler(previous);
        EXPECT_EQ(code, 0) << name;
        EXPECT_EQ(qtWarnings, std::vector<std::string>{}) << name;
    }
    EXPECT_EQ(restarts, 1);
}

// Changes the language while a sweep runs, then stops the sweep.
class TLanguageChangeDuringRun : public TMessagePump {
  public:
    explicit TLanguageChangeDuringRun(TMainWin& main) : main_(main) {}
    void ProcessMessages() override {
        pump_.ProcessMessages();
        if (DevThread->GetState() != kStateMeasuring || DevThread->IsStopRequested())
            return;
        chooseOtherLanguage(main_);
        DevThread->RequestStop(true);
    }

  private:
    TMainWin& main_;
    TQtMessagePump pump_;
};

TEST_F(ProgramStart, ARestartRefusedDuringARunIsForgotten) {
    AutoResponder responder;
    responder.Click("MessageDlg", "btnYes");  // restart now?
    responder.Click("MessageDlg", "btnOK");   // stop the measurement first
    responder.Click("MessageDlg", "btnOK");   // not restarted: the change waits for the next start
    std::uint8_t result = kResultNone;
    onceRunning([&](TMainWin& main) {
        TMeasConfig config;
        config.SetStages({{1000.0, 100000.0, 1, 200}});
        TestData->AddMeasurement(TMeasInfo{}, config);
        CurrentMeasurement = TestData->GetLastMeasurement();
        TStartPrompt prompt;
        TLanguageChangeDuringRun pump(main);
        result = TMeasurement(prompt, pump).RunMeasurement();
        EXPECT_TRUE(main.isVisible());
        main.miExit->trigger();
    });
    EXPECT_EQ(ProgramMain(start()), 0);
    EXPECT_EQ(result, kResultStopped);
    EXPECT_EQ(restarts, 0);
}

}  // namespace
