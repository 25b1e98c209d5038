#pragma once
// Picks "Curve 1", "Curve 2" and the "Output" slot, strictly in this order, and makes the output
// the Difference of the two Measurement curves where their ranges overlap.
#include <array>

#include "ui/analysis/pickerpopup.h"

class TAnaCurveSelWin;
class TCurveArray;
class TPickerStep;

class TAnaCurveDiffSelWin : public TPickerPopup {
    Q_OBJECT
  public:
    TAnaCurveDiffSelWin(TCurveArray& curves, TAnaCurveSelWin& slotPopup, QWidget* parent = nullptr);

    // The output slot of the new Difference curve, 0 when none was made.
    int Execute();

    std::array<TPickerStep*, 3> Steps{};

  private:
    void picked(std::size_t step, int slot);
    // The output slot, or 0 after the message why not.
    int makeDifference();

    TCurveArray& curves_;
};
