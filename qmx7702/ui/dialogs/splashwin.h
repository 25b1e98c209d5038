#pragma once
// The window shown while the program starts: the logo without a serial number and "Loading
// System ...". Not translated.
#include <QWidget>

class QFrame;
class QLabel;
class TLogoPanel;

class TSplashWin : public QWidget {
    Q_OBJECT
  public:
    TSplashWin();

    QFrame* Panel1;
    TLogoPanel* Logo;
    QLabel* pnMessage;

  protected:
    void showEvent(QShowEvent* event) override;
};
