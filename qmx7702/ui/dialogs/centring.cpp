#include "ui/dialogs/centring.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        // The frame is centred, so that a window as large as the screen stays wholly on it.
        window.move(screen->availableGeometry().center() - QRect(QPoint(), window.frameGeometry().size()).center());
}
