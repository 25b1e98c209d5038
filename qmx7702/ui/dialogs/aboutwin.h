#pragma once
// The about box: the logo with the version and the serial number of the instrument used in this
// run, and a hidden entry for the access codes, opened by a double-click on the company name.
// Not translated.
#include <QDialog>

class QLineEdit;
class QWidget;
class TLogoPanel;
class TTntBitBtn;

class TAboutWin : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutWin(QWidget* parent = nullptr);

    // The service code switches service mode on and broadcasts WM_SYSTEM_STATE (3); the probes
    // code broadcasts WM_SYSTEM_STATE (4); anything else is ignored without a word. The entry is
    // hidden again in every case.
    void EvaluateAccessCode();

    QWidget* Panel2;
    TLogoPanel* Logo;
    TTntBitBtn* btnClose;
    QLineEdit* edPW;

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void openCodeEntry();
};
