#pragma once
// The program's push button: never the default button, not even while it has the focus, so that
// Enter in a form moves on from a field instead of pressing whichever button was last focused.
#include <QPushButton>

class TTntBitBtn : public QPushButton {
    Q_OBJECT
  public:
    explicit TTntBitBtn(const QString& text, QWidget* parent = nullptr);

  protected:
    void focusInEvent(QFocusEvent* event) override;
};
