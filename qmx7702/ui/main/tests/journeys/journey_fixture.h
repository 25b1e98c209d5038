#pragma once
// The whole program under the simulated instrument, driven as a user would: the prompts answered,
// the save questions and the file dialog from a script, buttons pressed while a sweep goes on, and
// what the program broadcast collected for the test to read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/folders.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/tests/support/temp_dir.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/main/tests/mainwin_fixture.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/tests/support/auto_responder.h"

inline const QString Prompt = "MeasPromptWin";

class MeasurementJourney : public MainWindowTest {
  protected:
    TMeasurementPanel& start(const std::vector<std::string>& parameters = {"/sim"}) {
        create(parameters);
        show();
        // The test's own folder: the global outlives each test's temporary folders.
        MeasurementFolder = folder.file("Measurement/");
        std::filesystem::create_directories(MeasurementFolder);
        return *window->MeasurementPanel;
    }
    TMeasurementPanel& page() { return *window->MeasurementPanel; }

    void setManual(const char* startFrequency, const char* stopFrequency, const char* points, bool zero) {
        page().pcMain->setCurrentIndex(TMeasurementPanel::ManualTab);
        for (const auto& [field, text] :
             {std::pair{page().edStartFreq, startFrequency}, std::pair{page().edStopFreq, stopFrequency},
              std::pair{page().edSweepPoints, points}}) {
            field->setText(text);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(field, &out);
        }
        (zero ? page().rbZeroCalYes : page().rbZeroCalNo)->click();
    }
    void setSaving(QRadioButton* button) { button->click(); }
    // A manual sweep of 50 points from 1 kHz to 100 kHz, saved when asked under the name.
    void measureAndSave(const std::string& name) {
        setManual("1 kHz", "100 kHz", "50", false);
        setSaving(page().rbAskSave);
        responder.Click(Prompt, "btnOK");
        dialogs.AnswerYesNo(true);
        dialogs.AnswerSave(MeasurementFolder + name);
        run();
    }

    // Presses Start and waits until the page has applied its rule at the end of the run.
    void run() {
        // Start follows the thread's standby and the tab through the bus.
        ASSERT_TRUE(waitFor([&] { return page().btnStart->isEnabled(); })) << "Start stays disabled";
        page().btnStart->click();
        ASSERT_TRUE(waitFor([&] {
            collect();
            return runEnded_;
        })) << "the run did not end";
        runEnded_ = false;
        ASSERT_TRUE(waitFor([&] { return DevThread->IsSuspended(); }));
        QApplication::processEvents();
        collect();
    }
    // Runs the action once, from the run's own message loop, when the condition holds.
    void during(std::function<bool()> condition, std::function<void()> action) {
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
            if (!condition())
                return;
            timer->stop();
            timer->deleteLater();
            action();
        });
        timer->start(2);
    }
    static bool measuredPoints(std::int32_t count) {
        return DevThread->GetState() == kStateMeasuring && CurrentMeasurement &&
               CurrentMeasurement->GetPointCount() >= count;
    }

    // What the program broadcast, oldest first, for one topic.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen(std::uint32_t topic) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        for (const BusMessage& message : seen_)
            if (message.topic == topic)
                found.emplace_back(message.wparam, message.lparam);
        return found;
    }
    std::uint32_t runResult() const {
        for (const auto& [command, result] : seen(WM_RUN_DONE))
            if (command == 5 || command == 7)
                return result;
        return 0;
    }
    std::vector<std::uint32_t> recordNotices() const {
        std::vector<std::uint32_t> notices;
        for (const auto& message : seen(WM_MEAS_RECORD))
            notices.push_back(message.first);
        return notices;
    }
    std::vector<std::string> questions() const {
        std::vector<std::string> texts;
        for (const TDialogCall& call : dialogs.Calls())
            if (call.Function == "AskYesNo")
                texts.push_back(call.Text);
        return texts;
    }
    void forget() {
        collect();
        seen_.clear();
    }

    AutoResponder responder;
    TempDir folder;

  private:
    void collect() {
        for (const BusMessage& message : bus.take()) {
            seen_.push_back(message);
            // The rule's last word on a run is its record notice after WM_RUN_DONE 5 or 7.
            if (message.topic == WM_RUN_DONE && (message.wparam == kSingleRunEnded || message.wparam == kSequenceEnded))
                awaitingNotice_ = true;
            else if (message.topic == WM_MEAS_RECORD && awaitingNotice_)
                runEnded_ = !(awaitingNotice_ = false);
        }
    }
    std::vector<BusMessage> seen_;
    bool awaitingNotice_ = false;
    bool runEnded_ = false;
};
