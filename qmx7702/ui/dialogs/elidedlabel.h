#pragma once
// A one-line value label that never cuts its text: where the room is too narrow it shows the text
// shortened with "…". text() keeps the whole text.
#include <QLabel>

class TElidedLabel : public QLabel {
  public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // True when the text is shown shortened.
    bool IsElided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString shownText() const;
};
