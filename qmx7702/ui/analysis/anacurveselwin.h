#pragma once
// The popup list of the ten curve slots; the purpose decides which slots it offers.
#include <QString>
#include <array>
#include <cstdint>

#include "ui/analysis/pickerpopup.h"

class QToolButton;
class TCurveArray;

class TAnaCurveSelWin : public TPickerPopup {
    Q_OBJECT
  public:
    static constexpr int SlotCount = 10;
    static constexpr int AllCurves = 11;
    static constexpr int ButtonPitch = 30;

    explicit TAnaCurveSelWin(const TCurveArray& curves, QWidget* parent = nullptr);

    // Purposes: 0, 6, 9 free slots; 1 used slots and "All Curves"; 2, 3 used slots; 4, 5, 7 used
    // Measurement slots. The chosen slot 1..10, AllCurves, or 0 when closed without a choice.
    int Execute(int purpose, const QString& caption);

    // Rows 0..9 the slots, row 10 "All Curves".
    std::array<QToolButton*, SlotCount + 1> Buttons{};

  private:
    void offer(int purpose);
    bool offers(int purpose, std::int32_t slot) const;

    const TCurveArray& curves_;
};
