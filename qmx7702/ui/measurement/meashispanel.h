#pragma once
// Browses the measurements of one test document, one at a time: its set-up, conditions and notes,
// and its curves in five small charts. Editable on the measurement page's History tab, read-only
// in the analysis page's measurement selection, and a report selection in the report window.
// Edits go straight into the document and mark it for automatic saving.
#include <QWidget>
#include <array>
#include <cstdint>

#include "ui/dialogs/updatingflag.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
struct TBusMessage;
class TBusReceiver;
class TChartPanel;
class TMeasurementData;
class TPhaseSplitter;
class TTestData;

class TMeasHisPanel : public QWidget {
    Q_OBJECT
  public:
    enum TMode : std::uint8_t { EditMode = 0, ReadOnlyMode = 1, ReportMode = 2 };
    // The charts by index: the four upper ones in the order of MeasurementDisplay, then the phase.
    enum TChartIndex : std::uint8_t { Magnitude = 0, Impedance = 1, Admittance = 2, Ratio = 3, Phase = 4 };

    // Registers on the message bus.
    explicit TMeasHisPanel(QWidget* parent = nullptr);
    ~TMeasHisPanel() override;

    // Binds the document (not owned) and the mode; shows nothing yet.
    void Attach(TTestData* document, TMode mode);
    // Binds another document and shows its first measurement.
    void SetTestData(TTestData* document);
    void InitCharts();
    // The first or the last measurement.
    void ShowMeasurement(bool first);
    // The measurement whose number lblMeas shows.
    void ShowCurrentMeasurement();
    void PlotCurrentMeasurement();
    void RedrawCharts();
    void ShowVariedChart();
    void ShowPhaseChart();
    void SetAllReportFlags(bool on);

    // For the report window.
    bool IsVariedLeftAxisLog() const;
    bool IsVariedBottomAxisLog() const;
    bool IsPhaseLeftAxisLog() const;
    bool IsPhaseBottomAxisLog() const;
    // 1-based; 0 when none is shown.
    std::int32_t GetCurrentMeasurementNumber() const;

    TTestData* Document() const { return Document_; }
    TMode Mode() const { return Mode_; }
    TMeasurementData* ShownMeasurement() const { return ShownMeasurement_; }
    double PhaseHeightRatio() const;
    TChartPanel* Chart(TChartIndex index) const { return Charts[index]; }

    // Handlers, public so that tests drive them as a click would.
    void btnPrevClick();
    void btnNextClick();
    void btnDeleteClick();
    void cbReportClick();

    QLineEdit *edTempOil, *edTemp, *edHumi;
    QLineEdit *edSrc, *edRcv, *edGnd, *edSC, *edTapPos, *edAmp, *edSweepPnts, *edSweepMode, *edWithCal;
    QPlainTextEdit* memNotes;
    QLineEdit *edOperator, *edSupervisor, *edJobNr;
    QWidget* pnlTool;
    QLabel *lblMeas, *lblMeasT;
    QToolButton *btnPrev, *btnNext;
    QPushButton* btnDelete;
    QCheckBox* cbReport;
    QPushButton *btnRepAll, *btnRepNone;
    QWidget* pnlTop;
    QLabel* lblDateTime;
    TPhaseSplitter* pnDisplay;
    // The frame's end of the message bus.
    TBusReceiver* Receiver;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The right-hand column: the three groups, then the tool strip.
    QWidget* createFields();
    void createToolStrip(QWidget* right);
    void createCharts();
    void onBusMessage(const TBusMessage& message);

    // meashispanel_show.cpp
    // The upper chart MeasurementDisplay selects.
    TChartPanel* variedChart() const;
    std::array<QLineEdit*, 15> lineFields() const;
    void showFields(const TMeasurementData& measurement);
    void showConditions(const TMeasurementData& measurement);
    void clearFields();
    void setFieldsEnabled(bool on);
    void setBottomAxesLog(bool on);

    // meashispanel_edit.cpp
    // The shown measurement, while it is still one of the document's.
    TMeasurementData* editableMeasurement() const;
    void fieldExit(QObject* field);
    void textsExit(TMeasurementData& measurement);
    void temperatureExit(TMeasurementData& measurement, bool oil);
    void humidityExit(TMeasurementData& measurement);
    void bottomAxisClicked(TChartIndex index);
    void rescalePendingCharts();

    TTestData* Document_ = nullptr;
    TMode Mode_ = EditMode;
    TMeasurementData* ShownMeasurement_ = nullptr;
    int ToolHeight = 0;
    TUpdatingFlag Updating;
    std::array<TChartPanel*, 5> Charts{};  // in TMeasurementCharts order
    std::array<bool, 4> rescalePending_{};
};
