#pragma once
// One step of a picker: a colour swatch under a label. The step awaiting its choice blinks its
// label; a chosen step shows the slot's colour and a grey label. A click on the swatch asks the
// slot popup, centred below the swatch, for the step's slot.
#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;
class TAnaCurveSelWin;

inline constexpr QSize CurveSwatchSize{40, 20};
// A slot's colour swatch as the analysis windows show it; slot 0 the empty one.
QPixmap CurveSwatchPixmap(int slot);

class TPickerStep : public QWidget {
    Q_OBJECT
  public:
    static constexpr int BlinkMs = 250;
    static constexpr int PopupGap = 6;
    static inline const QColor ChosenGrey{160, 160, 164};

    // captionName: the caption's component name, under which its window translates it.
    TPickerStep(const QString& label, const char* captionName, int purpose, TAnaCurveSelWin& slotPopup,
                QWidget* parent = nullptr);

    void SetAwaiting(bool awaiting);
    // Shows the slot's colour and ends the blinking; 0 shows the empty swatch again.
    void SetChosen(int slot);
    int Chosen() const { return chosen_; }
    bool Awaiting() const { return blink_.isActive(); }

    QLabel* Swatch;
    QLabel* Caption;

  signals:
    // The slot the popup returned; not sent when it closed without a choice.
    void Picked(int slot);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void paintSwatch();
    void pick();

    int purpose_;
    int chosen_ = 0;
    TAnaCurveSelWin& slotPopup_;
    QTimer blink_;
};
