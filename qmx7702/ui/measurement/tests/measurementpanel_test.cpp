/*
 * Tests the measurement page without a device thread. The fixture gives each test a new global
 * document, scripted message boxes and a queue that records the bus; tests then act through
 * widgets, page methods or posted messages, and check the widgets, the document and the recorded
 * broadcasts. Messages are posted, so their effect is there only after deliver() has run, and data
 * written straight into the document is shown after a WM_TEST_CHANGED. Taking from the queue
 * empties it, which is why tests do so just before the step they examine. The later fixtures add a
 * current record, to follow the live charts and the end of a run.
 */
#include "ui/measurement/measurementpanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <qcustomplot.h>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/instrumentserial.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/document/measinfo.h"
#include "core/document/stageeditor.h"
#include "core/document/testdata.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/displaysettings.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/dialogs/templateselectwin.h"
#include "ui/dialogs/tests/test_language.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/program_folder.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

// Each stage starts where the one before it stops, and the point counts 100, 200 and 300 tell them
// apart. The third stage is linear, the others are logarithmic.
const std::vector<TSweepStage> ThreeStages = {{10.0, 1e3, 1, 100}, {1e3, 1e5, 1, 200}, {1e5, 1e6, 0, 300}};

// Records the columns the stage editor was opened at and cancels.
class RecordingStageEditor final : public StageEditor {
  public:
    // Installs itself for its own lifetime, so declaring one in a test is enough. The destructor
    // takes it out again, as the program would otherwise keep a pointer to a dead object.
    RecordingStageEditor() { InstallStageEditor(this); }
    ~RecordingStageEditor() override { InstallStageEditor(nullptr); }
    std::optional<std::vector<TSweepStage>> Edit(const std::vector<TSweepStage>&, std::int32_t column) override {
        columns.push_back(column);
        return std::nullopt;
    }
    std::vector<std::int32_t> columns;
};

void leaveField(QWidget* field) {
    // Sending the event directly stands for the user tabbing away and needs neither a shown window
    // nor real keyboard focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

void type(QLineEdit* field, const char* text) {
    field->setText(QString::fromUtf8(text));
    leaveField(field);
}

std::string fieldText(const QLineEdit* edit) {
    return edit->text().toStdString();
}

TSequenceItem& addItem(bool enabled, std::vector<TSweepStage> stages = {{20.0, 2e6, 1, 400}}) {
    // Changes the document behind the page's back; the grid shows the item after a kTestReplaced
    // message. The default stage, from 20 Hz with 400 points, differs from the Manual tab's 10 Hz
    // and 800, so the two cannot be mixed up.
    TSequenceItem& item = TestData->Sequence.AddItem();
    item.Enabled = enabled ? 1 : 0;
    item.Config.Stages = std::move(stages);
    return item;
}

// The page alone on the bus with a queue that sees what it broadcasts, on a test document of its
// own; the device thread's states are posted as the thread would post them.
class MeasurementPanelTest : public testing::Test {
  protected:
    MeasurementPanelTest() {
        // The globals and the recording queue are in place before create(), so the page starts up
        // on the test's document and the queue also sees the start-up broadcasts.
        TestData = std::make_unique<TTestData>();
        SimulationMode = true;
        LibraryFileFound = false;
        MeasurementDisplay = 0;
        MeasurementDisplayPhase = true;
        RegisterWindow(&bus, true);
        create();
    }
    ~MeasurementPanelTest() override {
        // The page goes first, while the document and the bus queue it worked with still exist.
        page.reset();
        RegisterWindow(&bus, false);
        TestData.reset();
        SimulationMode = false;
    }

    void create() {
        // Kept apart from the constructor so that a test can destroy the page and build a second
        // one on the same document and settings.
        page = std::make_unique<TMeasurementPanel>();
        page->resize(1000, 640);
        page->RegisterOnBus(true);
        BroadcastMessage(WM_SYSTEM_STATE, kSystemStarted, 0);
        deliver();
    }
    // Handles what was posted, and what the handlers posted in turn.
    static void deliver() {
        // Sends posted events without running the event loop, so tests step the page's elapsed
        // timer by hand with TimerTick.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    void post(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam) {
        BroadcastMessage(topic, wparam, lparam);
        deliver();
    }
    void selectTab(int tab) {
        page->pcMain->setCurrentIndex(tab);
        deliver();
    }
    // The last value sent for a WM_MEASURE_CONTROL command; -1 when none was.
    static std::int64_t controlValue(const std::vector<BusMessage>& sent, std::uint32_t command) {
        // A later broadcast of the same command replaces an earlier one, as it would for a
        // listener. The -1 keeps "nothing sent" apart from 0, which switches a button off.
        std::int64_t value = -1;
        for (const BusMessage& message : sent)
            if (message.topic == WM_MEASURE_CONTROL && message.wparam == command)
                value = message.lparam;
        return value;
    }
    // Empties the queue, so a second call finds nothing from the same step. To check several
    // commands of one broadcast, take the messages once and pass them to controlValue.
    std::int64_t lastControl(std::uint32_t command) { return controlValue(bus.take(), command); }
    std::vector<std::string> messages() const {
        return dialogs.Messages();
    }
    const TSweepStage& manualStage() const { return page->MeasConfig().Stages.front(); }

    ScriptedDialogs dialogs;
    QueueReceiver bus;
    std::unique_ptr<TMeasurementPanel> page;
};

// Values out of range move to the nearest limit, and start and stop also limit each other: a start
// of 3 MHz becomes the 2 MHz stop, and a stop of 1 Hz becomes the 10 Hz start.
TEST_F(MeasurementPanelTest, ManualEntriesAreHeldToWhatTheInstrumentSweeps) {
    struct Case {
        const char* field;
        const char* typed;
        double start, stop;
        int points;
        double voltage;
    };
    // From the built-in default sweep: 10 Hz to 2 MHz, 800 points, 10 V.
    const Case cases[] = {
        {"edStartFreq", "5 Hz", 10.0, 2e6, 800, 10.0},
        {"edStartFreq", "1.5 kHz", 1500.0, 2e6, 800, 10.0},
        {"edStartFreq", "3 MHz", 2e6, 2e6, 800, 10.0},
        {"edStartFreq", "fast", 10.0, 2e6, 800, 10.0},
        {"edStopFreq", "2e7", 10.0, 1e7, 800, 10.0},
        {"edStopFreq", "1", 10.0, 10.0, 800, 10.0},
        {"edSweepPoints", "20", 10.0, 2e6, 50, 10.0},
        {"edSweepPoints", "5000", 10.0, 2e6, 2000, 10.0},
        {"edSweepPoints", "65586", 10.0, 2e6, 50, 10.0},
        {"edSweepPoints", "-1", 10.0, 2e6, 2000, 10.0},
        {"edSweepPoints", "many", 10.0, 2e6, 50, 10.0},
        {"edAmplitude", "0.01 V", 10.0, 2e6, 800, 0.1},
        {"edAmplitude", "20 V", 10.0, 2e6, 800, 11.0},
        {"edAmplitude", "500 mVpp", 10.0, 2e6, 800, 0.5},
        {"edAmplitude", "loud", 10.0, 2e6, 800, 10.0},
    };
    // Point counts behave as 16-bit numbers: 65586 is 65536 + 50 and ends as 50, while -1 counts
    // as 65535 and is held to 2000. Text without a number keeps the stored frequency or voltage,
    // but gives the lower limit of 50 for the points.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Puts the sweep and the voltage back to their defaults, so no case builds on the one
        // before it.
        page->btnDefaultClick();
        // The lookup goes by object name, so the names in the table must match the widgets; type()
        // uses the pointer without a check.
        auto* field = page->findChild<QLineEdit*>(c.field);
        type(field, c.typed);
        EXPECT_DOUBLE_EQ(manualStage().StartFrequency, c.start);
        EXPECT_DOUBLE_EQ(manualStage().StopFrequency, c.stop);
        EXPECT_EQ(manualStage().PointsPerSweep, c.points);
        EXPECT_DOUBLE_EQ(page->MeasConfig().Voltage, c.voltage);
    }
    // Each field shows the stored value again, also after text that is not a number.
    type(page->edStartFreq, "fast");
    EXPECT_EQ(fieldText(page->edStartFreq), "10 Hz");
    type(page->edAmplitude, "loud");
    EXPECT_EQ(fieldText(page->edAmplitude), "10 Vpp");
}

// In German the fields show the decimal comma and read what is typed with it.
TEST_F(MeasurementPanelTest, FieldsShowAndReadTheLanguagesDecimalSeparator) {
    // Holds for the whole test, so both reading and showing use the comma. The stop frequency is
    // typed with a point on purpose: it is accepted too and comes back as "1,25 MHz".
    const ScopedDisplayNumbers shown(germanNumbers());
    page->btnDefaultClick();
    const struct {
        QLineEdit* field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {page->edStartFreq, "1,5 kHz", "1,5 kHz"},
        {page->edStopFreq, "1.25 MHz", "1,25 MHz"},
        {page->edAmplitude, "2,5", "2,5 Vpp"},
    };
    for (const auto& c : cases) {
        type(c.field, c.typed);
        EXPECT_EQ(fieldText(c.field), c.shown) << c.typed;
    }
    // Checks the stored numbers as well, since a field that merely echoed its text would pass the
    // loop above.
    EXPECT_DOUBLE_EQ(manualStage().StartFrequency, 1500.0);
    EXPECT_DOUBLE_EQ(manualStage().StopFrequency, 1.25e6);
    EXPECT_DOUBLE_EQ(page->MeasConfig().Voltage, 2.5);
}

TEST_F(MeasurementPanelTest, ManualSweepFieldsBelongToTheStageEditorInMultiStageMode) {
    // Installed from the start, so the single-stage click on the start frequency can be shown not
    // to open it.
    RecordingStageEditor editor;
    page->SweepFieldClick(page->edSweepMode);
    EXPECT_EQ(manualStage().SweepModeLog, 0) << "single stage: a click toggles the mode";
    EXPECT_EQ(fieldText(page->edSweepMode), "Linear");
    page->SweepFieldClick(page->edStartFreq);
    EXPECT_TRUE(editor.columns.empty());

    page->rbMultiStage->click();
    EXPECT_TRUE(page->SettingsMultiStage());
    EXPECT_TRUE(page->edStartFreq->isReadOnly());
    for (QLineEdit* field : {page->edStartFreq, page->edStopFreq, page->edSweepMode, page->edSweepPoints})
        page->SweepFieldClick(field);
    // The editor opens at the column of the clicked field, numbered as in the sequence grid: 1
    // start, 2 stop, 3 mode, 4 points. It cancels each time, so the stage is still the old one
    // below.
    EXPECT_EQ(editor.columns, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // Read-only stops the user but not setText, so this reaches the page's own check. The page
    // ignores the text and puts the stored value back into the field.
    type(page->edStartFreq, "100 Hz");
    EXPECT_DOUBLE_EQ(manualStage().StartFrequency, 10.0) << "typed text is not taken in multi-stage mode";
    EXPECT_EQ(fieldText(page->edStartFreq), "10 Hz");
}

TEST_F(MeasurementPanelTest, ManualConnectionZeroCalibrationAndDefault) {
    type(page->edSource, "1U");
    type(page->edTapPos, "9");
    EXPECT_EQ(page->MeasConfig().SourceConnected, "1U");
    EXPECT_EQ(page->MeasConfig().TapPosition, "9");
    EXPECT_EQ(page->lblZeroCal->text(), "No previous zero calibration.");
    // The choice has to reach both the configuration used for the run and the sentence shown to
    // the user.
    page->rbZeroCalYes->click();
    EXPECT_EQ(page->MeasConfig().ZeroCalibration, 1);
    EXPECT_EQ(page->lblZeroCal->text(), "A previous zero calibration will be performed before measurement.");

    // Moves the stop frequency away from its default first, so that the return to 2 MHz proves
    // something.
    type(page->edStopFreq, "1 kHz");
    page->btnDefaultClick();
    EXPECT_DOUBLE_EQ(manualStage().StopFrequency, 2e6);
    EXPECT_EQ(fieldText(page->edStopFreq), "2 MHz");
    EXPECT_EQ(page->MeasConfig().SourceConnected, "1U") << "Default is about the sweep only";
}

TEST_F(MeasurementPanelTest, SetupConditionsKeepOneTemperatureUnit) {
    // A bare number takes the unit in use, which is °C at the start.
    type(page->edTemp, "20");
    EXPECT_EQ(fieldText(page->edTemp), "20 \u00B0C");
    // A unit typed in one field becomes the unit of both temperatures, and the other value is
    // converted: 20 °C becomes 20 × 9 / 5 + 32 = 68 °F. The field being edited keeps its number,
    // 25.
    type(page->edTempOil, "25 \u00B0F");
    // A reference to the page's own data, so the checks further down see later edits through it.
    const TMeasInfo& info = page->MeasInfo();
    EXPECT_DOUBLE_EQ(info.OilTemperature, 25.0);
    EXPECT_DOUBLE_EQ(info.AmbientTemperature, 68.0);
    EXPECT_EQ(info.TemperatureUnit, "\u00B0F");
    EXPECT_EQ(fieldText(page->edTempOil), "25 \u00B0F");
    EXPECT_EQ(fieldText(page->edTemp), "68 \u00B0F");

    type(page->edHumi, "55");
    EXPECT_EQ(fieldText(page->edHumi), "55 %");
    // Clearing the field means "not given". This is stored as NaN rather than 0, which would be a
    // valid humidity, and shown as an empty field.
    type(page->edHumi, "");
    EXPECT_TRUE(std::isnan(info.AmbientHumidity));
    EXPECT_EQ(fieldText(page->edHumi), "");
    type(page->edOperator, "A. Berg");
    EXPECT_EQ(info.Operator, "A. Berg");
    EXPECT_EQ(TestData->AutoSavePending, 0) << "conditions are the page's, not the document's";
}

TEST_F(MeasurementPanelTest, NameplateEditsGoToTheDocumentAndAwaitSaving) {
    type(page->edType, "ONAN 40 MVA");
    // The fields are counted from 0 and the document's items from 1, so index 2 is Item3Content.
    type(page->edItemContent[2], "third");
    page->memDUTNotes->setPlainText("line 1\nline 2");
    leaveField(page->memDUTNotes);
    EXPECT_EQ(TestData->DUTInfo.Type, "ONAN 40 MVA");
    EXPECT_EQ(TestData->DUTInfo.Item3Content, "third");
    EXPECT_EQ(TestData->DUTInfo.Notes, (std::vector<std::string>{"line 1", "line 2"}));
    // Nameplate data belongs to the document, so an edit marks it for automatic saving. The setup
    // conditions in the test before leave this at 0.
    EXPECT_EQ(TestData->AutoSavePending, 1);

    // A document read from elsewhere is shown as it is.
    TestData->DUTInfo.SerialNumber = "NT-900";
    // The serial number was written directly into the document, and this message is what makes the
    // page read it again.
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    EXPECT_EQ(fieldText(page->edSerialNr), "NT-900");
}

TEST_F(MeasurementPanelTest, StartNeedsAnInstrumentStandbyAndSomethingToRun) {
    struct Case {
        bool simulation, library;
        std::uint32_t state;
        int tab;
        int enabledItems;
        bool start;
    };
    // Start needs three things at once: simulation mode or the instrument library, thread state 0,
    // and a tab with something to run. That is the Manual tab, or the Sequence tab with at least
    // one enabled item. The Setup and Display tabs keep it off even when an item is enabled.
    const Case cases[] = {
        {true, false, 0, TMeasurementPanel::ManualTab, 0, true},
        {false, true, 0, TMeasurementPanel::ManualTab, 0, true},
        {false, false, 0, TMeasurementPanel::ManualTab, 0, false},
        {true, false, 3, TMeasurementPanel::ManualTab, 0, false},
        {true, false, 0, TMeasurementPanel::SequenceTab, 1, true},
        {true, false, 0, TMeasurementPanel::SequenceTab, 0, false},
        {true, false, 4, TMeasurementPanel::SequenceTab, 1, false},
        {true, false, 0, TMeasurementPanel::SetupTab, 1, false},
        {true, false, 0, TMeasurementPanel::DisplayTab, 1, false},
    };
    // Two disabled items, of which the loop enables the second, so the rule has to look past the
    // first one.
    addItem(false);
    addItem(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sim " << c.simulation << " lib " << c.library << " state " << c.state
                                        << " tab " << c.tab << " items " << c.enabledItems);
        SimulationMode = c.simulation;
        LibraryFileFound = c.library;
        TestData->Sequence.GetItem(1)->Enabled = c.enabledItems > 0 ? 1 : 0;
        page->pcMain->setCurrentIndex(c.tab);
        // The globals and the item were changed without telling the page. The posted state makes
        // it work out the rule again and broadcast the result, which has to agree with its own
        // button.
        post(WM_THREAD_STATE, c.state, 3);
        EXPECT_EQ(lastControl(1), c.start ? 1 : 0);
        EXPECT_EQ(page->btnStart->isEnabled(), c.start);
    }
}

TEST_F(MeasurementPanelTest, PauseAndStopFollowTheThreadState) {
    struct Case {
        std::uint32_t state;
        bool pause, stop;
        std::uint32_t caption;
    };
    // Pause may be pressed from the start of a sweep; the sweep pauses at its next point.
    const Case cases[] = {{0, false, false, 0}, {1, true, false, 0}, {2, true, true, 0},
                          {3, true, true, 0},   {4, true, true, 1},    {5, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        BroadcastMessage(WM_THREAD_STATE, c.state, 3);
        deliver();
        // Taken once for all three commands, because a second take would find the queue empty.
        const std::vector<BusMessage> sent = bus.take();
        EXPECT_EQ(controlValue(sent, 2), c.pause ? 1 : 0);
        EXPECT_EQ(controlValue(sent, 3), c.stop ? 1 : 0);
        // Command 4 carries the caption of the pause button: 1 for "Continue", which belongs to
        // state 4 alone, and 0 for "Pause".
        EXPECT_EQ(controlValue(sent, 4), c.caption);
        EXPECT_EQ(page->btnPause->isEnabled(), c.pause);
        EXPECT_EQ(page->btnStop->isEnabled(), c.stop);
        EXPECT_EQ(page->btnPause->text(), c.caption ? "Continue" : "Pause");
        EXPECT_EQ(page->ThreadState(), c.state);
        // The run mode comes from the last parameter of the state message, which is 3 in each case
        // here.
        EXPECT_EQ(page->RunMode(), 3);
    }
}

TEST_F(MeasurementPanelTest, ButtonsBroadcastTheirCommands) {
    // Drops the start-up broadcasts, as the comparison below expects an exact list.
    bus.take();
    // Calls the handlers directly, because click() does nothing on a disabled button and Pause and
    // Stop are off while no run is active.
    page->btnStartClick();
    page->btnPauseClick();
    page->btnStopClick();
    std::vector<BusMessage> sent;
    for (const BusMessage& message : bus.take())
        if (message.topic == WM_MEASURE_CONTROL)
            sent.push_back(message);
    // The order counts, and so does the last parameter, which tells listeners that the command
    // came from the page.
    EXPECT_EQ(sent, (std::vector<BusMessage>{{WM_MEASURE_CONTROL, kMeasureStart, kControlFromPage},
                                             {WM_MEASURE_CONTROL, kMeasurePause, kControlFromPage},
                                             {WM_MEASURE_CONTROL, kMeasureStop, kControlFromPage}}));
}

TEST_F(MeasurementPanelTest, ElapsedTimeWrapsAfterAnHourAndTheLampBlinks) {
    // The page reads this variable through the lambda, so adding to it moves the page's time. It
    // is set before state 1, from which the elapsed time is counted. Starting at 100 hours shows
    // that the display is a difference and not the clock itself.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(100);
    page->SetClock([&] { return now; });
    EXPECT_FALSE(page->tmrElapsed->isActive());
    EXPECT_EQ(page->LampImage(), 1);

    post(WM_THREAD_STATE, 1, 3);
    EXPECT_TRUE(page->tmrElapsed->isActive());
    // The timer ticks each 250 ms in states 1 and 3 and each 1000 ms in state 4, so the lamp
    // blinks more slowly there.
    EXPECT_EQ(page->tmrElapsed->interval(), 250);
    EXPECT_EQ(page->lblTime->text(), "00:00");
    EXPECT_EQ(page->LampImage(), 2);

    post(WM_THREAD_STATE, 3, 3);
    EXPECT_EQ(page->tmrElapsed->interval(), 250);
    // Minutes start again after 60, so 65 minutes read "05:00" and 7 seconds more read "05:07".
    now += std::chrono::minutes(65);
    page->TimerTick();
    EXPECT_EQ(page->lblTime->text(), "05:00");
    // Each tick switches the lamp between image 0 and the image of the state, 2 in a sweep and 3
    // in state 4. Image 1 is shown at rest.
    EXPECT_EQ(page->LampImage(), 0);
    now += std::chrono::seconds(7);
    page->TimerTick();
    EXPECT_EQ(page->lblTime->text(), "05:07");
    EXPECT_EQ(page->LampImage(), 2);

    post(WM_THREAD_STATE, 4, 3);
    EXPECT_EQ(page->tmrElapsed->interval(), 1000);
    page->TimerTick();
    EXPECT_EQ(page->LampImage(), 0);
    page->TimerTick();
    EXPECT_EQ(page->LampImage(), 3);

    post(WM_THREAD_STATE, 0, 3);
    EXPECT_FALSE(page->tmrElapsed->isActive());
    EXPECT_EQ(page->LampImage(), 1);
    EXPECT_EQ(page->lblTime->text(), "05:07") << "the last run's time stays";
}

TEST_F(MeasurementPanelTest, SequenceGridShowsTheItemsInFractionsOfItsWidth) {
    TSequenceItem& first = addItem(true);
    first.Config.SourceConnected = "1U";
    first.Config.ZeroCalibration = 1;
    first.Config.Notes = {"open"};
    addItem(false);
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    TStringGrid& grid = *page->sgSequence;
    // One header row and one row per item, so item n is found in grid row n + 1.
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.Cell(1, 0), "Start");
    EXPECT_EQ(grid.Cell(12, 0), "Notes");
    // The last cell does not show the notes themselves but a mark that there are some; an item
    // without notes leaves it empty, as the second row shows.
    const QStringList firstRow = {"1", "20 Hz", "2 MHz", "Log", "400", "10 Vpp", "1U",
                                  "",  "",      "",      "",            "Yes", " ......"};
    for (int column = 0; column < 13; ++column)
        EXPECT_EQ(grid.Cell(column, 1), firstRow[column]) << "column " << column;
    EXPECT_EQ(grid.Cell(11, 2), "No");
    EXPECT_EQ(grid.Cell(12, 2), "");

    grid.resize(1000, 400);
    // Called directly because the page is not shown, and Qt holds back resize events for hidden
    // widgets.
    page->SizeSequenceColumns();
    // For a grid 1000 wide the first twelve columns take fixed fractions, such as 50 for 5 % and
    // 90 for 9 %, together 850. The notes column gets 134, which makes 984 in all.
    const std::vector<int> widths = {50, 60, 60, 60, 60, 60, 90, 90, 90, 90, 80, 60, 134};
    for (int column = 0; column < 13; ++column)
        EXPECT_EQ(grid.columnWidth(column), widths[static_cast<std::size_t>(column)]) << "column " << column;

    // Deletes from the end, so that the remaining index stays valid.
    TestData->Sequence.DeleteItem(1);
    TestData->Sequence.DeleteItem(0);
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    EXPECT_EQ(grid.rowCount(), 2) << "one empty data row";
    // The grid keeps a data row even for an empty sequence. Its height of 0 makes it invisible, so
    // code that counts rows must not take it for an item.
    EXPECT_EQ(grid.rowHeight(1), 0);
    EXPECT_EQ(grid.Cell(1, 1), "");
}

TEST_F(MeasurementPanelTest, SequenceCellsAreEditedInPlaceOnlyInSingleStageMode) {
    addItem(true);
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    TStringGrid& grid = *page->sgSequence;
    // Mind the order of arguments: Qt's item() takes row then column, while Cell and
    // SequenceCellAction take column then row.
    const auto editable = [&](int column) { return (grid.item(1, column)->flags() & Qt::ItemIsEditable) != 0; };
    for (int column = 0; column < 13; ++column) {
        // Four columns are not typed into: a click on 0 enables the item, 3 and 11 switch between
        // two values, and 12 shows just a mark for the notes.
        const bool inPlace = column != 0 && column != 3 && column != 11 && column != 12;
        EXPECT_EQ(editable(column), inPlace) << "column " << column;
    }
    // Edits take the same limits as the Manual tab.
    grid.item(1, 1)->setText("5 Hz");
    grid.item(1, 4)->setText("65586");
    grid.item(1, 5)->setText("20");
    grid.item(1, 8)->setText("2N");
    const TMeasConfig& config = TestData->Sequence.GetItem(0)->Config;
    // Read from the document, as an edit in a cell has to arrive there. The cells then show the
    // limited value, so "5 Hz" turns into "10 Hz".
    EXPECT_DOUBLE_EQ(config.Stages.front().StartFrequency, 10.0);
    EXPECT_EQ(config.Stages.front().PointsPerSweep, 50);
    EXPECT_DOUBLE_EQ(config.Voltage, 11.0);
    EXPECT_EQ(config.Grounded, "2N");
    EXPECT_EQ(grid.Cell(1, 1), "10 Hz");
    EXPECT_EQ(grid.Cell(5, 1), "11 Vpp");
    // Acts on grid row 1, which is item 0. The item was logarithmic and without zero calibration,
    // so both values flip.
    page->SequenceCellAction(3, 1, true);
    page->SequenceCellAction(11, 1, true);
    EXPECT_EQ(grid.Cell(3, 1), "Linear");
    EXPECT_EQ(grid.Cell(11, 1), "Yes");

    RecordingStageEditor editor;
    page->rbMultiStage->click();
    // In multi-stage mode no cell may be typed into, since one cell cannot hold a chain of stages.
    // Sweep columns open the stage editor instead.
    for (int column = 0; column < 13; ++column)
        EXPECT_FALSE(editable(column)) << "column " << column;
    page->SequenceCellAction(1, 1, true);
    page->SequenceCellAction(4, 1, true);
    page->SequenceCellAction(11, 1, true);
    EXPECT_EQ(editor.columns, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(grid.Cell(11, 1), "Yes") << "the zero calibration is toggled in single-stage mode only";
}

TEST_F(MeasurementPanelTest, AClickOnTheRowNumberTogglesTheItemAndTheStartRuleFollows) {
    addItem(false);
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    selectTab(TMeasurementPanel::SequenceTab);
    EXPECT_FALSE(page->btnStart->isEnabled());
    // The click changes the item in the document, and the start rule follows through a posted
    // message, hence deliver() before the button is checked.
    page->SequenceCellAction(0, 1, true);
    deliver();
    EXPECT_EQ(TestData->Sequence.GetItem(0)->Enabled, 1);
    EXPECT_TRUE(page->btnStart->isEnabled());
    // Space on the number cell acts as the click.
    page->sgSequence->setCurrentCell(1, 0);
    // Sent straight to the grid, which therefore needs no keyboard focus. It turns off the item
    // that the click above turned on.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(page->sgSequence, &space);
    deliver();
    EXPECT_EQ(TestData->Sequence.GetItem(0)->Enabled, 0);
    EXPECT_FALSE(page->btnStart->isEnabled());
    page->SelectAllItems(false);
    deliver();
    EXPECT_FALSE(page->btnStart->isEnabled());
    page->SelectAllItems(true);
    deliver();
    EXPECT_TRUE(page->btnStart->isEnabled());
}

TEST_F(MeasurementPanelTest, RowsAreAppendedInsertedAndDeletedAtTheCurrentRow) {
    page->AppendRow();
    page->AppendRow();
    ASSERT_EQ(TestData->GetSequenceCount(), 2);
    EXPECT_EQ(page->sgSequence->rowCount(), 3);
    // Written to the document alone. The name still appears in the grid after InsertRow, which
    // shows that the rows are filled again from the document.
    TestData->Sequence.GetItem(1)->Config.SourceConnected = "second";
    // Row 2 is item 1. The new item takes its place and pushes "second" to item 2, which is row 3.
    page->sgSequence->setCurrentCell(2, 6);
    page->InsertRow();
    ASSERT_EQ(TestData->GetSequenceCount(), 3);
    EXPECT_EQ(TestData->Sequence.GetItem(2)->Config.SourceConnected, "second");
    EXPECT_EQ(page->sgSequence->Cell(6, 3), "second");
    // Removes the item called "second" in row 3, so the last one left is the inserted item with
    // its empty source.
    page->sgSequence->setCurrentCell(3, 6);
    page->DeleteRow();
    ASSERT_EQ(TestData->GetSequenceCount(), 2);
    EXPECT_EQ(TestData->Sequence.GetItem(1)->Config.SourceConnected, "");
}

TEST_F(MeasurementPanelTest, CopyValueReachesTheNextRowTheFollowingOnesOrAllOthers) {
    for (const char* source : {"A", "B", "C", "D"}) {
        addItem(true).Config.SourceConnected = source;
    }
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    // Joins the sources into one word, so each copy can be checked at a glance over all four
    // items.
    const auto sources = [] {
        std::string joined;
        for (int i = 0; i < TestData->GetSequenceCount(); ++i)
            joined += TestData->Sequence.GetItem(i)->Config.SourceConnected;
        return joined;
    };
    page->sgSequence->setCurrentCell(2, 6);
    // Argument 0 copies to the next row: B in row 2 replaces C, giving ABBD. Argument 1 copies to
    // all rows below, so A from row 1 gives AAAA. Argument 2 copies to all other rows, above and
    // below.
    page->CopyValue(0);
    EXPECT_EQ(sources(), "ABBD");
    page->sgSequence->setCurrentCell(1, 6);
    page->CopyValue(1);
    EXPECT_EQ(sources(), "AAAA");
    // The grid is not refreshed and still shows A in this row, yet X is what gets copied: the
    // value is taken from the document, not from the cell.
    TestData->Sequence.GetItem(2)->Config.SourceConnected = "X";
    page->sgSequence->setCurrentCell(3, 6);
    page->CopyValue(2);
    EXPECT_EQ(sources(), "XXXX");
    TestData->Sequence.GetItem(3)->Config.SourceConnected = "Z";
    page->sgSequence->setCurrentCell(4, 6);
    // The last row copies nothing even with argument 2, although there are other rows above it.
    page->CopyValue(2);
    EXPECT_EQ(sources(), "XXXZ") << "nothing is copied from the last row";
    EXPECT_EQ(page->sgSequence->Cell(6, 1), "X");
}

TEST_F(MeasurementPanelTest, CopiedSweepValuesAreTheFirstStagesOrTheWholeChain) {
    addItem(true, {{50.0, 1e6, 1, 500}});
    addItem(true, ThreeStages);
    addItem(true);
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    // Returns a copy of the stages, so each check sees the state at the time of its call.
    const auto stagesOf = [](int item) { return TestData->Sequence.GetItem(item)->Config.Stages; };

    // Column 4 holds the points. In single-stage mode the first stage of the next item changes
    // from 100 to 500 points, while its start frequency and the two stages after it stay.
    page->sgSequence->setCurrentCell(1, 4);
    page->CopyValue(0);
    ASSERT_EQ(stagesOf(1).size(), 3u) << "single stage: only the value of the first stage moves";
    EXPECT_EQ(stagesOf(1)[0].PointsPerSweep, 500);
    EXPECT_DOUBLE_EQ(stagesOf(1)[0].StartFrequency, 10.0);
    EXPECT_EQ(stagesOf(1)[1], ThreeStages[1]);

    // Undoes the 500 points of the copy above, so the expected chain is complete again.
    TestData->Sequence.GetItem(1)->Config.Stages = ThreeStages;
    page->rbMultiStage->click();
    // The cell is in the stop column, but in multi-stage mode any one sweep value stands for the
    // whole chain, so all three stages arrive in the third item.
    page->sgSequence->setCurrentCell(2, 2);
    page->CopyValue(0);
    EXPECT_EQ(stagesOf(2), ThreeStages) << "multi-stage: the whole chain";
}

TEST_F(MeasurementPanelTest, LoadFromTemplateBuildsOneRowPerItem) {
    // Gives the template dialog files to list; the responder relies on there being at least one.
    BuildProgramFolder(testFolders().program);
    // An item that is there beforehand. The exact count at the end shows that loading replaces the
    // sequence and does not add to it.
    addItem(true);
    std::size_t templateItems = 0;
    // Has to be ready before LoadFromTemplate, which opens the dialog and goes on when that is
    // closed.
    AutoResponder responder;
    responder.Answer("TemplateSelectWin", [&](QWidget& dialog) {
        auto& selection = static_cast<TTemplateSelectWin&>(dialog);
        ASSERT_GT(selection.lbFile->count(), 0);
        // The first of the template rows is a header, so it does not count as an item.
        templateItems = selection.TemplateRows().size() - 1;
        selection.btnOK->click();
    });
    page->LoadFromTemplate();
    // Stays 0 if the responder never ran or gave up early, because a failed ASSERT inside the
    // lambda leaves the lambda and not the test.
    ASSERT_GT(templateItems, 1u);
    EXPECT_EQ(static_cast<std::size_t>(TestData->GetSequenceCount()), templateItems);
    EXPECT_EQ(static_cast<std::size_t>(page->sgSequence->rowCount()), templateItems + 1);
    EXPECT_EQ(page->sgSequence->Cell(6, 1).toStdString(), TestData->Sequence.GetItem(0)->Config.SourceConnected);
    // Without this, the comparison above would also pass with two empty texts.
    EXPECT_FALSE(page->sgSequence->Cell(6, 1).isEmpty());
}

TEST_F(MeasurementPanelTest, OpeningAMultiStageTestSelectsMultiStageAndSingleStageCutsTheSetUps) {
    addItem(true, ThreeStages);
    TMeasConfig stored;
    stored.Stages = ThreeStages;
    TestData->AddMeasurement(TMeasInfo(), stored);
    post(WM_TEST_CHANGED, kTestReplaced, 0);
    // Replacing the document alone does not switch the mode; the open command makes the page look
    // for chains of stages and tell the user about the switch.
    post(WM_TEST_COMMAND, kCommandOpen, 0);
    EXPECT_TRUE(page->SettingsMultiStage());
    EXPECT_TRUE(page->rbMultiStage->isChecked());
    EXPECT_EQ(messages(), (std::vector<std::string>{StrMultiStageSettings}));
    post(WM_TEST_COMMAND, kCommandOpen, 0);
    EXPECT_EQ(messages().size(), 1u) << "nothing to say once multi-stage is on";

    // Gives the Manual tab a chain too, so the cut can be seen both there and in the sequence.
    page->MeasConfig().Stages = ThreeStages;
    page->rbSingleStage->click();
    EXPECT_FALSE(page->SettingsMultiStage());
    // Going back to single stage keeps the first stage and drops the rest for set-ups still to be
    // run. This cannot be undone by switching the mode again, but measured records keep their full
    // chain.
    EXPECT_EQ(page->MeasConfig().Stages, std::vector<TSweepStage>{ThreeStages[0]});
    EXPECT_EQ(TestData->Sequence.GetItem(0)->Config.Stages, std::vector<TSweepStage>{ThreeStages[0]});
    EXPECT_EQ(TestData->GetMeasurement(0)->Config.Stages, ThreeStages) << "stored measurements stay";
    EXPECT_EQ(page->sgSequence->Cell(2, 1), "1 kHz");
    EXPECT_EQ(fieldText(page->edStopFreq), "1 kHz");
}

TEST_F(MeasurementPanelTest, SingleStageTestsLeaveTheChoiceAlone) {
    addItem(true);
    post(WM_TEST_COMMAND, kCommandOpen, 0);
    EXPECT_FALSE(page->SettingsMultiStage());
    EXPECT_TRUE(messages().empty());
}

TEST_F(MeasurementPanelTest, SettingsAreWrittenAtDestructionAndReadBack) {
    page->pcMain->setCurrentIndex(TMeasurementPanel::SequenceTab);
    page->rbMultiStage->click();
    page->rbNoSave->click();
    // The destructor writes the settings, so the file can be checked only after this. The page
    // pointer is empty until create() builds the next page.
    page.reset();
    {
        const TIniFile ini(GetIniFileName());
        EXPECT_EQ(ini.ReadInteger("Main", "MeasurementPageIndex", -1), 2);
        EXPECT_TRUE(ini.ReadBool("Main", "SettingsMultiStage", false));
        EXPECT_EQ(ini.ReadInteger("Main", "SavingProcess", -1), 2);
    }
    create();
    EXPECT_EQ(page->pcMain->currentIndex(), TMeasurementPanel::SequenceTab);
    EXPECT_TRUE(page->SettingsMultiStage());
    EXPECT_TRUE(page->rbMultiStage->isChecked());
    // The new page has to bring back the value and the radio button alike; the stored 2 is NoSave.
    EXPECT_EQ(page->SavingProcess(), TMeasurementPanel::NoSave);
    EXPECT_TRUE(page->rbNoSave->isChecked());
}

TEST_F(MeasurementPanelTest, DisplayChoiceShowsOneUpperChartAndThePhaseOnRequest) {
    // isVisible is true only when all parents are shown too, so both the page and its Display tab
    // must be up before the charts are checked.
    page->show();
    selectTab(TMeasurementPanel::DisplayTab);
    page->rbAdmittance->click();
    EXPECT_EQ(MeasurementDisplay, 2);
    // The value of MeasurementDisplay is also the index of the upper chart to show, so 2 leaves
    // chart 2 alone visible.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(page->Chart(i)->isVisible(), i == 2) << "chart " << i;
    // The fixture turned the phase on, so the first click hides it and the second brings it back.
    // The share of 0.3 must survive this.
    page->cbPhase->click();
    EXPECT_FALSE(MeasurementDisplayPhase);
    EXPECT_FALSE(page->Chart(PhaseChart)->isVisible());
    page->cbPhase->click();
    EXPECT_TRUE(page->Chart(PhaseChart)->isVisible());
    EXPECT_DOUBLE_EQ(page->pnDisplay->Share(), 0.3);
}

TEST_F(MeasurementPanelTest, TheCurveColourReachesTheChartsAndTheSwatch) {
    const QImage before = page->imgColor->pixmap().toImage();
    // The colour is a global that outlives the page, so it is kept here and put back at the end
    // for the tests that follow.
    const TColor previous = MeasurementCurveColor;
    MeasurementCurveColor = 0x00FF00FF;
    post(WM_CHART_COLOR, kMeasurementColorChanged, 0);
    // Reaches all five charts, the four upper ones and the phase chart, although at most two are
    // shown at a time.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(page->Chart(i)->GetSeriesColor(1), MeasurementCurveColor) << "chart " << i;
    EXPECT_NE(page->imgColor->pixmap().toImage(), before);
    MeasurementCurveColor = previous;
}

TEST_F(MeasurementPanelTest, TabChangesAndThePageLinkAreBroadcast) {
    bus.take();
    selectTab(TMeasurementPanel::HistoryTab);
    // The link and the colour swatch are plain labels that act on the release of the mouse button,
    // so one event without a press serves both.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(page->lblPage, &release);
    QApplication::sendEvent(page->imgColor, &release);
    std::vector<BusMessage> sent;
    // Other broadcasts, such as the button states that follow a tab change, are left out of the
    // comparison.
    for (const BusMessage& message : bus.take())
        if (message.topic == WM_MEAS_TAB_CHANGED || message.topic == WM_SWITCH_PAGE || message.topic == WM_CHART_COLOR)
            sent.push_back(message);
    EXPECT_EQ(sent, (std::vector<BusMessage>{{WM_MEAS_TAB_CHANGED, 4, 0},
                                             {WM_SWITCH_PAGE, kSwitchToAnalysis, 0},
                                             {WM_CHART_COLOR, kAskMeasurementColor, 0}}));
    EXPECT_TRUE(page->gbProbes->isHidden());
    // The probes group stays hidden until the system reports the probe adjustment state.
    post(WM_SYSTEM_STATE, kSystemProbeAdjustment, 0);
    EXPECT_FALSE(page->gbProbes->isHidden());
}

TEST_F(MeasurementPanelTest, ANarrowTopBarTurnsTheButtonsIntoSquares) {
    const auto resize = [&](int width) {
        page->resize(width, 640);
        // The whole event loop runs here, unlike in deliver(), so that the layout has settled
        // before positions and widths are read.
        QApplication::processEvents();
    };
    page->show();
    resize(1200);
    EXPECT_EQ(page->btnStart->text(), "Start");
    EXPECT_GT(page->btnPause->width(), page->btnPause->height());
    // The buttons stand side by side with a gap of 3 pixels, in the wide and in the narrow form.
    EXPECT_EQ(page->btnPause->x(), page->btnStart->x() + page->btnStart->width() + 3);
    resize(560);
    for (TTntBitBtn* button : {page->btnStart, page->btnPause, page->btnStop}) {
        EXPECT_EQ(button->text(), "");
        EXPECT_EQ(button->width(), button->height());
    }
    EXPECT_EQ(page->btnStop->x(), page->btnPause->x() + page->btnPause->width() + 3);
    // The state changes while the captions are hidden. When the bar widens again, "Continue"
    // appears, so the caption must come from the thread state and not from a text saved at the
    // time of narrowing.
    post(WM_THREAD_STATE, 4, 3);
    EXPECT_EQ(page->btnPause->text(), "") << "a square button shows no caption";
    resize(1200);
    EXPECT_EQ(page->btnPause->text(), "Continue");
}

TEST(MeasurementPanel, IsTranslatedWhenCreated) {
    // Set before the page is built, because the texts are translated in the constructor. The
    // section is the class name and each key is a widget name with its property. This test uses no
    // fixture, so the page must also come up without a test document of its own.
    UseTestLanguage("[TMeasurementPanel]\nbtnStart.Caption=Los\ntsSequence.Caption=Folge\n");
    TMeasurementPanel page;
    EXPECT_EQ(page.btnStart->text(), "Los");
    EXPECT_EQ(page.pcMain->tabText(TMeasurementPanel::SequenceTab), "Folge");
}

}  // namespace

namespace {

// Curve 1 as the chart hands it to its graph: one value per point, NaN at a gap.
std::vector<double> curveValues(const TChartPanel& chart) {
    std::vector<double> values;
    QCustomPlot* plot = chart.plotForTests();
    // Goes through all graphs of the plot, so an empty result means that no curve has a point
    // left.
    for (int g = 0; g < plot->graphCount(); ++g)
        for (auto it = plot->graph(g)->data()->constBegin(); it != plot->graph(g)->data()->constEnd(); ++it)
            values.push_back(it->value);
    return values;
}

TMeasurementData& currentRecord(std::vector<TSweepStage> stages) {
    TMeasConfig config;
    config.Stages = std::move(stages);
    // Leaves the globals as a started run does: the record is last in the document, counted as
    // new, and current. The document owns it, so the returned reference ends with its deletion.
    TestData->AddMeasurement(TMeasInfo{}, config);
    ++TestData->NewMeasurementCount;
    CurrentMeasurement = TestData->GetLastMeasurement();
    return *CurrentMeasurement;
}

}  // namespace

class LiveChartsTest : public MeasurementPanelTest {
  protected:
    // Runs before the base destructor deletes the document, so the global never points at a
    // deleted record.
    ~LiveChartsTest() override { CurrentMeasurement = nullptr; }
};

TEST_F(LiveChartsTest, PreparingClearsTheCurvesAndSpansTheRunsFrequencies) {
    struct Case {
        std::vector<TSweepStage> stages;
        bool logarithmic;
    };
    // The axis runs from the start of the first stage to the stop of the last, 1e3 to 1e5 in all
    // three cases. One logarithmic stage is enough to make it logarithmic; it is linear when all
    // stages are.
    const Case cases[] = {
        {{{1e3, 1e5, 1, 50}}, true},
        {{{1e3, 1e4, 0, 50}, {1e4, 1e5, 1, 50}}, true},
        {{{1e3, 1e4, 0, 50}, {1e4, 1e5, 0, 50}}, false},
    };
    for (const Case& c : cases) {
        currentRecord(c.stages);
        // Starts from another tab, so that the switch to the Display tab really takes place and is
        // broadcast.
        selectTab(TMeasurementPanel::SetupTab);
        for (std::size_t i = 0; i < 5; ++i)
            page->Chart(i)->AddPoint(1, 50.0, 1.0);
        bus.take();
        post(WM_THREAD_STATE, 1, 3);
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(curveValues(*page->Chart(i)).empty());
            EXPECT_DOUBLE_EQ(page->Chart(i)->GetBottomAxisMin(), 1e3);
            EXPECT_DOUBLE_EQ(page->Chart(i)->GetBottomAxisMax(), 1e5);
            EXPECT_EQ(page->Chart(i)->IsBottomAxisLog(), c.logarithmic);
            // Covers the four upper charts; chart 4 is the phase, whose left axis is not checked
            // here.
            if (i < 4) {
                EXPECT_TRUE(page->Chart(i)->IsLeftAxisAutomatic());
            }
        }
        EXPECT_EQ(page->pcMain->currentIndex(), TMeasurementPanel::DisplayTab);
        bool tabBroadcast = false;
        for (const BusMessage& message : bus.take())
            tabBroadcast |= message.topic == WM_MEAS_TAB_CHANGED && message.wparam == TMeasurementPanel::DisplayTab;
        EXPECT_TRUE(tabBroadcast);
    }
}

TEST_F(LiveChartsTest, AStoredPointIsPlottedWithAGapOnlyWhereTheAdmittanceIsMissing) {
    page->show();
    TMeasurementData& record = currentRecord({{1e3, 1e5, 1, 50}});
    // State 1 clears the charts, so it has to come before the point is added.
    post(WM_THREAD_STATE, 1, 3);
    record.Series.AddPoint(1e3, -45.0, -10.0, 1.0, 0.01);
    // No processing runs in this test, so the values the charts plot are filled in by hand before
    // the message announces the point.
    TData& point = *record.GetPoint(0);
    point.ProcessedMagnitude = -45.0;
    point.ProcessedPhase = -10.0;
    point.Impedance = 120.0;
    point.Admittance = NotGiven();
    point.Ratio = 178.0;
    post(WM_POINT_DATA, kMeasurementPointStored, 0);

    const std::vector<double> admittance = curveValues(*page->Chart(2));
    // A missing value still adds an entry, a NaN, which breaks the line there. Leaving the point
    // out would join its neighbours.
    ASSERT_EQ(admittance.size(), 1u);
    EXPECT_TRUE(std::isnan(admittance[0]));
    // In chart order: magnitude, impedance, admittance, ratio, phase. The 0.0 only keeps the
    // indexes in step; the loop skips chart 2, which is checked above.
    const double expected[] = {-45.0, 120.0, 0.0, 178.0, -10.0};
    for (const std::size_t i : {0u, 1u, 3u, 4u}) {
        const std::vector<double> values = curveValues(*page->Chart(i));
        ASSERT_EQ(values.size(), 1u) << i;
        EXPECT_DOUBLE_EQ(values[0], expected[i]) << i;
    }
    // The scale the first point found stays; finishing freezes every upper chart.
    EXPECT_FALSE(page->Chart(0)->IsLeftAxisAutomatic());
    // State 5 ends the run. Chart 2 got no value to scale by and has to be frozen all the same.
    post(WM_THREAD_STATE, 5, 3);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(page->Chart(i)->IsLeftAxisAutomatic()) << i;
}

TEST_F(LiveChartsTest, DeviceReadyGivesTheMeasurementTheInstrumentsSerialNumber) {
    TMeasurementData& record = currentRecord({{1e3, 1e5, 1, 50}});
    InstrumentSerial.clear();
    // Here the last parameter is the run mode. In mode 1 the record gets no serial number; in mode
    // 3 it does.
    post(WM_DEVICE_READY, 27654, 1);
    EXPECT_EQ(page->RunMode(), 1);
    EXPECT_TRUE(record.InstrumentSN.empty());
    post(WM_DEVICE_READY, 27654, 3);
    EXPECT_EQ(page->RunMode(), 3);
    EXPECT_EQ(record.InstrumentSN, "27654");
    EXPECT_EQ(InstrumentSerial, "27654");
    // With no current record the page must still take over the serial number, and must not write
    // to a record.
    CurrentMeasurement = nullptr;
    post(WM_DEVICE_READY, 31, 2);
    EXPECT_EQ(InstrumentSerial, "31");
    // The serial number is global and would otherwise be carried into other tests.
    InstrumentSerial.clear();
}

// The end of a run without a device thread: the record and the counts as a run leaves them.
class EndOfRunTest : public LiveChartsTest {
  protected:
    std::vector<std::uint32_t> recordBroadcasts() {
        // Gives the kinds of record broadcasts in the order sent, and empties the queue with them,
        // so each call covers what happened since the last.
        std::vector<std::uint32_t> found;
        for (const BusMessage& message : bus.take())
            if (message.topic == WM_MEAS_RECORD)
                found.push_back(message.wparam);
        return found;
    }
    void setSaving(QRadioButton* button) {
        button->click();
        // Handles whatever the click posted, so the new choice is in force before the run ends.
        deliver();
    }
};

TEST_F(EndOfRunTest, AStoppedRunLosesOnlyItsOwnRecord) {
    TestData->AddMeasurement(TMeasInfo{}, TMeasConfig{});  // saved before
    // Compared by address below, which proves that the same record is left and not an equal one.
    const TMeasurementData* saved = TestData->GetMeasurement(0);
    currentRecord({{1e3, 1e5, 1, 50}});
    bus.take();
    // The last parameter is the result of the run, and 2 is a stopped one. Its record goes without
    // a question to the user.
    post(WM_RUN_DONE, kSingleRunEnded, 2);
    EXPECT_EQ(TestData->GetMeasurementCount(), 1);
    EXPECT_EQ(TestData->GetMeasurement(0), saved);
    EXPECT_EQ(TestData->NewMeasurementCount, 0);
    EXPECT_EQ(CurrentMeasurement, nullptr);
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(recordBroadcasts(), std::vector<std::uint32_t>{2});

    // The history deleted the running record already: the saved one stays, whatever the result.
    for (const std::uint32_t result : {1u, 2u, 6u}) {
        currentRecord({{1e3, 1e5, 1, 50}});
        // Deletes the record while it is still current, which also clears CurrentMeasurement. The
        // end of the run must notice this: removing the last record now would take the saved one.
        TestData->DeleteMeasurement(TestData->GetMeasurementCount() - 1);
        EXPECT_EQ(CurrentMeasurement, nullptr);
        post(WM_RUN_DONE, kSingleRunEnded, result);
        EXPECT_EQ(TestData->GetMeasurementCount(), 1) << result;
        EXPECT_EQ(TestData->GetMeasurement(0), saved) << result;
        // The count was raised for the deleted record and must be back at 0, neither left at 1 nor
        // lowered twice.
        EXPECT_EQ(TestData->NewMeasurementCount, 0) << result;
        EXPECT_EQ(recordBroadcasts(), std::vector<std::uint32_t>{2}) << result;
    }
}

TEST_F(EndOfRunTest, NoSaveDropsTheRunAndLeavesNoCurrentRecord) {
    setSaving(page->rbNoSave);
    currentRecord({{1e3, 1e5, 1, 50}});
    bus.take();
    // Result 1 keeps the record when the user is asked, so here the NoSave choice is what drops
    // it. The broadcast is 2, the same as for a stopped run.
    post(WM_RUN_DONE, kSingleRunEnded, 1);
    EXPECT_EQ(TestData->GetMeasurementCount(), 0);
    EXPECT_EQ(TestData->NewMeasurementCount, 0);
    EXPECT_EQ(CurrentMeasurement, nullptr);
    EXPECT_EQ(recordBroadcasts(), std::vector<std::uint32_t>{2});
}

TEST_F(EndOfRunTest, AskForSaveAnsweredNoKeepsTheRunUnsaved) {
    setSaving(page->rbAskSave);
    const TMeasurementData& record = currentRecord({{1e3, 1e5, 1, 50}});
    bus.take();
    // The answer is lined up before the run ends, because the question comes up while the message
    // is being handled.
    dialogs.AnswerYesNo(false);
    post(WM_RUN_DONE, kSingleRunEnded, 1);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Text, StrMeasDoneSave);
    // "No" refuses the saving, not the measurement: the record stays in the document, still
    // counted as new and still current. The broadcast is 1, not the 2 of a removed record.
    EXPECT_EQ(TestData->GetLastMeasurement(), &record);
    EXPECT_EQ(TestData->NewMeasurementCount, 1);
    EXPECT_EQ(CurrentMeasurement, &record);
    EXPECT_EQ(recordBroadcasts(), std::vector<std::uint32_t>{1});
}
