#pragma once
// Asks which foreign format to import.
#include "ui/analysis/pickerpopup.h"

class QToolButton;

class TImportMeasWin : public TPickerPopup {
    Q_OBJECT
  public:
    enum TImportKind { None = 0, Iec = 1, Megger = 2, Doble = 3 };

    explicit TImportMeasWin(QWidget* parent = nullptr);

    // The chosen kind; None when closed without a choice.
    int Execute();

    QToolButton* sbIec;
    QToolButton* sbMegger;
    QToolButton* sbDoble;
};
