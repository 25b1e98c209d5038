#pragma once
// The sampling-parameter window of the service window: eight charts that plot, point by point,
// what the device thread chose for every frequency of a run (resolution, record and period
// counts, sample frequency, averages, amplitude ramp time, input ranges). It follows the bus
// while hidden, so it shows the last run when opened.
#include <QWidget>
#include <array>
#include <cstdint>

class QTabWidget;
struct TBusMessage;
class TBusReceiver;
class TChartPanel;

class TSamParaWin final : public QWidget {
    Q_OBJECT
  public:
    enum TPage : std::uint8_t {
        ResolutionPage,
        RecordsPage,
        WavesPage,
        RecordPerWavePage,
        SampleFrequencyPage,
        AveragePage,
        RampTimePage,
        InputRangePage
    };
    static constexpr std::size_t PageCount = 8;

    explicit TSamParaWin(QWidget* parent = nullptr);

    std::uint8_t ThreadState() const { return threadState_; }
    std::uint8_t RunMode() const { return runMode_; }
    TChartPanel* Chart(std::size_t page) const { return charts_[page]; }

    // The window's end of the bus, for the main window to register after the service window.
    TBusReceiver* Receiver;
    QTabWidget* pcMain;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void handleMessage(const TBusMessage& message);
    void startRun();
    void addPoint();
    void holdValue(std::size_t page, double value);
    void applyColors();

    std::array<TChartPanel*, PageCount> charts_{};
    std::uint8_t threadState_ = 0;
    std::uint8_t runMode_ = 0;
};
