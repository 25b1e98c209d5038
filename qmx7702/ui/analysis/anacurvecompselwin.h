#pragma once
// Picks the two Measurement curves to compare ("Curve 1", "Curve 2"; both may name one slot) and
// the standard to compare them by.
#include <array>

#include "ui/analysis/pickerpopup.h"

class TAnaCurveSelWin;
class TCurveArray;
class TPickerStep;
class TTntBitBtn;

class TAnaCurveCompSelWin : public TPickerPopup {
    Q_OBJECT
  public:
    // The comparison standards.
    static constexpr int NoStandard = 0, ChineseStandard = 1;

    TAnaCurveCompSelWin(const TCurveArray& curves, TAnaCurveSelWin& slotPopup, QWidget* parent = nullptr);

    // The chosen standard, NoStandard when closed without one.
    int Execute();
    int First() const;
    int Second() const;

    std::array<TPickerStep*, 2> Steps{};
    TTntBitBtn* btnChinese;

  private:
    void picked(std::size_t step, int slot);
    // The standard needs two measurement curves; its hint says so while it waits for them.
    void updateStandardEnabled();

    const TCurveArray& curves_;
};
