#pragma once
// Edits the frequency range of a chart's bottom axis.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TFreqRangeWin : public QDialog {
    Q_OBJECT
  public:
    explicit TFreqRangeWin(QWidget* parent = nullptr);

    // True on OK; the range entered is then in NewStart and NewStop.
    bool Execute(double fullMin, double fullMax, double currentMin, double currentMax);

    double NewStart = 0.0;
    double NewStop = 0.0;

    QLineEdit* edStart;
    QLineEdit* edStop;
    QPushButton* btnFullCurve;
    QPushButton* btnOK;
    QPushButton* btnClose;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showRange(double start, double stop);
    void checkStart();
    void checkStop();
    void acceptIfValid();

    double fullMin_ = 0.0, fullMax_ = 0.0;
    double currentMin_ = 0.0, currentMax_ = 0.0;
};
