#pragma once
// The analysis pickers' window: shown modally, it closes without a choice when the left mouse
// button goes down outside it. A popup window holds the mouse while it is open, so a press anywhere
// reaches it; a nested popup holds the mouse in its turn, which pauses the outer one's check.
#include <QDialog>

class TPickerPopup : public QDialog {
    Q_OBJECT
  public:
    explicit TPickerPopup(QWidget* parent = nullptr);

    // Centres the popup horizontally on the anchor, gap pixels below its bottom.
    void PlaceBelow(const QWidget& anchor, int gap);
    // Centres the popup horizontally on the anchor, its bottom gap pixels above the anchor's top.
    void PlaceAbove(const QWidget& anchor, int gap);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};
