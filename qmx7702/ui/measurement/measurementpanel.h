#pragma once
// The measurement page of the main window: edits the open test document (nameplate, conditions,
// sequence), holds the set-up of a manual measurement, shows the five charts and the history of
// stored measurements, and carries the Start, Pause and Stop buttons with the elapsed time and a
// state lamp. It follows the device thread's state through the message bus; its buttons broadcast
// their commands so that the main menu stays in step.
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/dialogs/updatingflag.h"
#include "ui/measurement/measurementcharts.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTimer;
struct TBusMessage;
class TBusReceiver;
class TMeasConfig;
struct TMeasInfo;
class TMeasHisPanel;
template <typename TPanel>
class TLatePanel;
class TMessagePump;
class TStringGrid;
class TTntBitBtn;

class TMeasurementPanel : public QWidget {
    Q_OBJECT
  public:
    enum TTab : std::uint8_t { SetupTab = 0, ManualTab = 1, SequenceTab = 2, DisplayTab = 3, HistoryTab = 4,
                               OptionsTab = 5 };
    enum TSaving : std::uint8_t { AskForSave = 0, AutoSave = 1, NoSave = 2 };
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    // Reads the page's settings; joins the bus only through RegisterOnBus.
    explicit TMeasurementPanel(QWidget* parent = nullptr);
    // Writes the page's settings.
    ~TMeasurementPanel() override;

    // The page, then its history frame: their places in the bus's order.
    void RegisterOnBus(bool add);

    void InitControls();
    void ShowDocument();
    void UpdateControls();
    void TimerTick();
    void FillSequenceGrid();
    void SizeSequenceColumns();
    // After a test was opened: a multi-stage set-up in it selects multi-stage mode.
    void CheckMultiStage();
    // The top bar's buttons: captioned where the bar has room, square where it has not.
    void ArrangeTopBar();

    // Handlers, public so that tests drive them as a click would.
    void btnStartClick();
    // The runs of the Start command: the manual set-up, or each enabled item of the sequence.
    void RunManual();
    void RunSequence();
    void btnPauseClick();
    void btnStopClick();
    void btnDefaultClick();
    // A click on one of the Manual tab's sweep fields.
    void SweepFieldClick(QLineEdit* field);
    // column and row of the sequence grid; click for a mouse release or space, else an edit.
    void SequenceCellAction(int column, int row, bool click);
    void SelectAllItems(bool enabled);
    void AppendRow();
    void InsertRow();
    void DeleteRow();
    // 0 to the next row, 1 to all following rows, 2 to all other rows.
    void CopyValue(int reach);
    void LoadFromTemplate();
    void SetMultiStage(bool on);

    std::uint8_t ThreadState() const { return threadState_; }
    std::uint8_t RunMode() const { return runMode_; }
    bool SequenceRun() const { return sequenceRun_; }
    bool SettingsMultiStage() const { return settingsMultiStage_; }
    std::uint8_t SavingProcess() const { return savingProcess_; }
    int LampImage() const { return lampImage_; }
    const TMeasInfo& MeasInfo() const { return *measInfo_; }
    TMeasConfig& MeasConfig() const { return *measConfig_; }
    // The page's own conditions and manual set-up replaced and shown, as a restart brings them back.
    void SetOwnSetup(const TMeasInfo& info, const TMeasConfig& config);
    TChartPanel* Chart(std::size_t index) const { return Charts[index]; }
    // Replaces the clock of the elapsed time.
    void SetClock(TClock clock) { clock_ = std::move(clock); }

    QWidget* pnlTop;
    QLabel *lblPage, *lblFile, *lblMeasNr, *lblTime, *imgLamp;
    TTntBitBtn *btnStart, *btnPause, *btnStop;
    QTabWidget* pcMain;

    QLineEdit *edType, *edBuilt, *edSerialNr, *edManufacturer, *edDescription, *edUser, *edLocation,
        *edInventoryNr;
    std::array<QLineEdit*, 4> edItemTitle{}, edItemContent{};
    QPlainTextEdit* memDUTNotes;
    QLineEdit *edOperator, *edSupervisor, *edJobNr;
    QLineEdit *edTemp, *edHumi, *edTempOil;

    QLineEdit *edStartFreq, *edStopFreq, *edSweepMode, *edSweepPoints, *edAmplitude;
    TTntBitBtn* btnDefault;
    QLineEdit *edSource, *edReceiver, *edGrounded, *edShorted, *edTapPos;
    QRadioButton *rbZeroCalNo, *rbZeroCalYes;
    QLabel* lblZeroCal;
    QPlainTextEdit* memManualNotes;

    TStringGrid* sgSequence;
    QMenu* pmSequence;
    QAction *miSelectAll, *miSelectNone, *miAppendRow, *miInsertRow, *miDeleteRow, *miCopyNext, *miCopyAllNext,
        *miCopyAll, *miLoadTemplate;

    TPhaseSplitter* pnDisplay;
    // The History tab's frame, built when the tab is first shown or here.
    TMeasHisPanel& HisPanel();

    QLabel* imgColor;
    QRadioButton *rbMagnitude, *rbImpedance, *rbAdmittance, *rbRatio;
    QCheckBox* cbPhase;
    QRadioButton *rbMultiStage, *rbSingleStage;
    QRadioButton *rbAskSave, *rbAutoSave, *rbNoSave;
    QGroupBox *gbProbes, *gbNoiseCheck;

    QTimer* tmrElapsed;
    TBusReceiver* Receiver;
    // Keeps the user interface going while a run is awaited.
    std::unique_ptr<TMessagePump> Pump;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // measurementpanel.cpp
    void createTopBar();
    QWidget* createSetupTab();
    QWidget* createManualTab();
    QWidget* createSequenceTab();
    QWidget* createDisplayTab();
    QWidget* createOptionsTab();
    void connectOptions();
    void onBusMessage(const TBusMessage& message);
    void measureControl(std::uint32_t command, std::uint32_t value);

    // measurementpanel_runs.cpp
    void executeCommand(std::uint32_t command);
    // Appends the run's record, makes it current and runs it; the run's result.
    std::uint8_t runRecord(const TMeasConfig& config);
    void endOfRun(std::uint8_t result);
    void deviceReady(std::uint32_t serialNumber, std::uint8_t mode);
    void prepareLiveCharts();
    void plotStoredPoint(std::uint8_t series, std::int32_t index);
    void replotSeries(std::uint8_t series);
    void liveScaleCheck();
    void runDone(std::uint8_t command, std::uint8_t result);
    void readSettings();
    void writeSettings() const;

    // measurementpanel_controls.cpp
    void setLamp(int image);
    void showElapsedTime();
    void rescaleMarkedCharts();
    void showDisplayChoice();
    void showColourSwatch();
    void clearLiveCurves();
    QString pauseCaption(int index) const;

    // measurementpanel_edits.cpp
    void showSetup();
    // The Setup tab's test information and conditions, from the page's own conditions.
    void showOwnInformation();
    void showConditions();
    void showManual();
    void showZeroCalibration();
    void fieldExit(QObject* field);
    bool isDutField(const QObject* field) const;
    void dutExit();
    void manualExit(QObject* field);

    // measurementpanel_sequence.cpp
    void showSequenceRow(int row);
    void setGridEditing();
    bool sequenceCellClicked(int row, int column);
    bool currentRowCopyable(int& row, int& column) const;
    void copyCell(int column, int fromRow, int toRow);
    void rowsChanged();

    TUpdatingFlag updating_;
    std::uint8_t threadState_ = 0;
    std::uint8_t runMode_ = 0;
    bool sequenceRun_ = false;
    bool runActive_ = false;  // a manual or sequence run is under way in the Start handler
    bool pausing_ = false;    // Pause was pressed and the sweep has not paused (nor ended) yet
    bool settingsMultiStage_ = false;
    std::uint8_t savingProcess_ = AskForSave;
    bool blink_ = false;
    std::chrono::steady_clock::time_point runStart_{};
    TClock clock_;
    int lampImage_ = 1;
    std::uint32_t pauseIndex_ = 0;
    int startDesignWidth_ = 0;
    std::array<int, 3> designEdges_{};
    std::array<QString, 3> designCaptions_;
    QString zeroCalCaptions_;
    std::unique_ptr<TMeasInfo> measInfo_;
    std::unique_ptr<TMeasConfig> measConfig_;
    TLatePanel<TMeasHisPanel>* history_;
    TMeasurementCharts Charts{};
    // Per chart: 0 nothing pending, 1 live run in progress, 2 rescale when next visible.
    std::array<std::uint8_t, 5> chartTags_{};
};
