#pragma once
// Everything the analysis keeps about one curve slot: the measurement's nameplate, conditions and
// set-up, the operands and limit of a Difference curve, or the sources of a Coherence curve. The
// title can be changed, and for a Difference curve the limit marking of the display it was opened
// from.
#include <QDialog>
#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TBusReceiver;
class TCurveArray;
class TTntBitBtn;
struct TBusMessage;

class TCurveInfoWin : public QDialog {
    Q_OBJECT
  public:
    static constexpr int SourceLines = 9;

    explicit TCurveInfoWin(QWidget* parent = nullptr);
    ~TCurveInfoWin() override;

    // Modal; display is a TCurveDisplay. True on "OK", after the title and limit were stored.
    bool Execute(TCurveArray& curves, std::int32_t slot, std::int32_t display);
    // On WM_CHART_COLOR (7) for the shown slot: the colour was changed.
    void WMChartColor(const TBusMessage& message);
    TBusReceiver* Receiver;

    QLineEdit* edTitle;
    QLabel* imgColor;
    QTabWidget* pcMeasurement;
    QWidget* pnlDifference;
    QWidget* pnlCoherence;
    TTntBitBtn* btnOK;
    TTntBitBtn* btnClose;
    // Measurement: the value labels by their captions' order on each tab.
    std::array<QLabel*, 8> lblNameplate{};
    std::array<QLabel*, 8> lblAuxiliary{};  // title, content of the four pairs
    QPlainTextEdit* memNameplateNotes;
    std::array<QLabel*, 8> lblConditions{};
    std::array<QLabel*, 7> lblConfiguration{};
    QPlainTextEdit* memConfigNotes;
    QWidget* pnlSingleStage;
    QLabel *lblSweepMode, *lblSweepPoints, *lblFrequency;
    QTableWidget* sgStages;
    // Difference.
    QLabel* lblCurve;
    QRadioButton *rbWithLimit, *rbWithoutLimit;
    QLineEdit* edLimit;
    QLabel *imgLimit, *lblPlus, *lblMinus;
    // Coherence.
    QGroupBox* gbSources;
    std::array<QLabel*, SourceLines> lblSources{};

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* createNameplateTab();
    QWidget* createConditionsTab();
    QWidget* createConfigurationTab();
    QWidget* createDifferencePanel();
    QWidget* createCoherencePanel();
    void formShow();
    void showMeasurement();
    void showStages();
    void sizeStageColumns();
    void showDifference();
    void showCoherence();
    void paintSwatch();
    void limitModeChanged();
    void limitEditDone();
    void store();

    TCurveArray* curves_ = nullptr;
    std::int32_t slot_ = 0;
    std::int32_t display_ = 0;
    QString designCaption_;
    QString limitHint_;
    QString lblCurveDesign_;
};
