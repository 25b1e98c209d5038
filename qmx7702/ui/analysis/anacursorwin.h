#pragma once
// The non-modal readout of the two cursors: value and frequency of each, their difference, and
// step buttons that move a cursor by one point or, with "x10", by ten.
#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QToolButton;
class TTntBitBtn;

class TAnaCursorWin : public QDialog {
    Q_OBJECT
  public:
    explicit TAnaCursorWin(QWidget* parent = nullptr);

    // Paints the readout in the scheme's background and each cursor's texts in its curve's colour.
    void ShowCursors(int slot1, int slot2);
    // cursor 1 or 2.
    void SetCursorText(int cursor, const QString& value, const QString& frequency);
    void SetDifferenceText(const QString& value, const QString& frequency);
    // Hides the readout without announcing a close, for a readout that is shown again at once.
    void Withdraw();

    // Per cursor: value, frequency.
    std::array<QWidget*, 2> pnlCursors{};
    std::array<QLabel*, 2> lblValues{};
    std::array<QLabel*, 2> lblFrequencies{};
    QLabel *lblDiffValue, *lblDiffFrequency;
    // Per cursor: left, right.
    std::array<QToolButton*, 2> btnLefts{};
    std::array<QToolButton*, 2> btnRights{};
    std::array<QCheckBox*, 2> cbX10{};
    TTntBitBtn* btnClose;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* createCursorPanel(int cursor);
    void step(int cursor, bool right) const;

    bool withdrawing_ = false;
};
