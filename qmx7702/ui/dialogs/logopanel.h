#pragma once
// The logo with the copyright, the software version and, when given, an instrument's serial
// number over it; shown by the about box and the splash window. Not translated.
#include <QWidget>
#include <string>

#include "ui/dialogs/versioninfo.h"

class QLabel;
class QPixmap;

// The logo picture, drawn from its vector source once per process.
QPixmap LogoPicture();

class TLogoPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int PictureWidth = 485;
    static constexpr int PictureHeight = 312;

    explicit TLogoPanel(QWidget* parent = nullptr);

    // The running program's version; the serial pair only for a text that is not blank.
    void ShowVersionInfo(const std::string& serial);
    void ShowVersionInfo(const std::string& serial, const TVersionInfo& version);

    QLabel* Image1;
    QLabel* lbCopyright;
    QLabel* lbCompany;
    QLabel* lbSWVersion;
    QLabel* Label2;
    QLabel* lbSN;
};
