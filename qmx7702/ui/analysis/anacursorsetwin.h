#pragma once
// Picks the curves of the two cursors: "Cursor 1", then "Cursor 2"; the second choice closes it.
#include <array>

#include "ui/analysis/pickerpopup.h"

class TAnaCurveSelWin;
class TPickerStep;

class TAnaCursorSetWin : public TPickerPopup {
    Q_OBJECT
  public:
    explicit TAnaCursorSetWin(TAnaCurveSelWin& slotPopup, QWidget* parent = nullptr);

    // True when both cursors' curves were chosen.
    bool Execute();
    int Cursor1() const;
    int Cursor2() const;

    std::array<TPickerStep*, 2> Steps{};
};
