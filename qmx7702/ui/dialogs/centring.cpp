#include "ui/dialogs/centring.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "ui/common/screenfit.h"

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is centred, so that a window as large as the screen stays wholly on it; a window's
    // position is its frame's.
    QRect frame(QPoint(), window.size().grownBy(ExpectedFrameMargins(window)));
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
    FitOnScreen(window);
}
