#pragma once
// Keeps the program's windows wholly inside the available area of their screen (the area without
// the task bar), also on a small laptop screen: a window larger than the area is made smaller, one
// that reaches over an edge is moved in. A saved size or position is thus kept only where it fits.
#include <QMargins>
#include <QObject>

class QWidget;

// The frame's margins around the window: those the window system tells, or, before it has told
// them, those of a title bar and thin borders, so that a window placed by them still fits once
// the frame is added.
QMargins ExpectedFrameMargins(const QWidget& window);

// Fits the window's frame into its screen's available area. Maximised, full-screen and minimised
// windows are left as they are.
void FitOnScreen(QWidget& window);

// Fits every top-level window of the application as it is shown and whenever it grows while shown
// (a window whose content changes may ask for more room than the screen has).
class TScreenFitter : public QObject {
  public:
    explicit TScreenFitter(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool fitting_ = false;
};

// Installs one fitter on the application; further calls do nothing.
void InstallScreenFitter();
