#pragma once
// The service window, there only in service mode: it shows and runs the factory calibration,
// reads the instrument's own calibration date, edits the sampling parameters of the sweep engine
// and shows, live during every run, the source and receiver voltages per point and the raw record
// of the latest acquisition. Closing it only hides it; it keeps following the bus meanwhile.
#include <QWidget>
#include <cstdint>
#include <memory>

#include "core/sweep/scopedata.h"

class QLabel;
class QTabWidget;
struct TBusMessage;
class TBusReceiver;
class TChartPanel;
struct TData;
class TMessagePump;
class TSamParaWin;
class TSamplingParaEditor;
class TTntBitBtn;

class TKyroWin final : public QWidget {
    Q_OBJECT
  public:
    enum TTab : std::uint8_t { InfoTab = 0, MeasTab = 1, VoltTab = 2, ScopeTab = 3 };
    explicit TKyroWin(QWidget* parent = nullptr);
    ~TKyroWin() override;

    // This window, then its sampling-parameter window: their places in the bus's order.
    void RegisterOnBus(bool add);

    // Calibration date of the factory calibration; "(Default)" when it came from the default file.
    void ShowCalibrationInfo();
    void ShowSamplingPara();
    // The voltage and scope charts' set-up.
    void InitCharts();
    // The voltage chart's bottom axis over the run's sweep: its range, then its spacing.
    void SetFrequencyRange();
    void SetFrequencyScale();
    void PlotVoltagePoint(const TData& point);
    // The latest acquisition (ScopeData) on the scope chart, with its settings as the title. A
    // run brings many a second: while the chart is not on screen only the latest is kept, and
    // drawn when the chart is shown.
    void ShowScopeRecord();

    // Handlers, public so that tests drive them as a click would.
    void btnShowCaliClick();
    void btnCalibrateClick();
    void btnRetriveClick();
    void btnParaCurveClick();

    std::uint8_t ThreadState() const { return threadState_; }
    std::uint8_t RunMode() const { return runMode_; }

    TBusReceiver* Receiver;
    TSamParaWin* SamParaWin;
    QTabWidget* pcMain;
    QLabel *lblCaliDate, *lblDefCalib, *lblScopeCaliDate;
    TTntBitBtn *btnShowCali, *btnCalibrate, *btnRetrive;
    TSamplingParaEditor* Editor;
    TChartPanel* VoltageChart;
    TChartPanel* ScopeChart;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* createInfoTab();
    QWidget* createMeasTab();
    void handleMessage(const TBusMessage& message);
    void threadStateChanged();
    void plotStoredPoint(std::uint8_t runMode, std::uint32_t index);
    void replotSeries(std::uint8_t runMode);
    void drawScopeRecord();

    std::unique_ptr<TMessagePump> pump_;
    std::uint8_t threadState_ = 0;
    std::uint8_t runMode_ = 0;
    TScopeData scopeRecord_;
    bool scopeRecordDrawn_ = true;
};
