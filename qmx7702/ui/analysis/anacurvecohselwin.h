#pragma once
// Picks the sources of a Coherence curve, at least two Measurement curves, and its output slot.
#include <array>

#include "ui/analysis/pickerpopup.h"

class QCheckBox;
class QLabel;
class TAnaCurveSelWin;
class TCurveArray;
class TPickerStep;

class TAnaCurveCohSelWin : public TPickerPopup {
    Q_OBJECT
  public:
    static constexpr int SlotCount = 10;

    TAnaCurveCohSelWin(TCurveArray& curves, TAnaCurveSelWin& slotPopup, QWidget* parent = nullptr);

    // The output slot of the new Coherence curve, 0 when none was made.
    int Execute();

    std::array<QCheckBox*, SlotCount> cbSources{};
    std::array<QLabel*, SlotCount> imgSources{};
    QLabel* imgOutput;
    QLabel* lblOutput;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int checkedCount() const;
    void outputClick();
    // The output slot, or 0 after the message why not.
    int makeCoherence(int output);

    TCurveArray& curves_;
    TAnaCurveSelWin& slotPopup_;
    int output_ = 0;
};
