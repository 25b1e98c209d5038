#pragma once
// The non-modal processing settings of the analysis document: the spike filter's magnitude and
// phase limits and the smoothing. Every change is written to the document at once and announced
// with WM_ANALYSIS_TOOL (6 filter, 7 smoothing), so that the page reprocesses the curves.
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TAnalysisData;
class TTntBitBtn;

class TAnaCurveProcWin : public QDialog {
    Q_OBJECT
  public:
    // Per limit edit: the magnitude (dB) and the phase (degrees).
    enum TLimit : int { MagnitudeLimit = 0, PhaseLimit = 1 };

    explicit TAnaCurveProcWin(QWidget* parent = nullptr);

    // Fills the controls from the document and shows the window; the document must outlive it.
    void ShowFor(TAnalysisData& data);
    // The up-down of a limit edit: one step up or down, five times larger with its "x10".
    void StepLimit(int limit, bool up);

    QCheckBox* cbFiltering;
    std::array<QLineEdit*, 2> edLimits{};
    std::array<QSpinBox*, 2> udLimits{};
    std::array<QCheckBox*, 2> cbX10{};
    QCheckBox* cbSmoothing;
    QComboBox* cbPoints;
    TTntBitBtn* btnClose;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void fill();
    void enableControls();
    void storeLimit(int limit, double value);
    void showLimit(int limit);
    void limitEditDone(int limit);
    double& limitOf(int limit) const;

    TAnalysisData* data_ = nullptr;
    bool filling_ = false;
};
