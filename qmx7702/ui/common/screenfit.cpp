/*
 * Moves and shrinks top-level windows so that their frames stay inside the screen's available
 * area. An event filter on the application calls the fitting on show and resize; the fitting
 * reckons the room left inside the frame margins, reduces the size first and then corrects the
 * position.
 */
#include "ui/common/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

QScreen* screenOf(const QWidget& window) {
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

// Before a window is mapped the window manager has not yet told its frame.
QMargins ExpectedFrameMargins(const QWidget& window) {
    QMargins margins;
    if (const QWindow* handle = window.windowHandle())
        margins = handle->frameMargins();
    // Null margins can also be right: these window kinds and the offscreen platform have no frame,
    // so nothing is estimated for them.
    if (!margins.isNull() || window.windowFlags().testFlag(Qt::FramelessWindowHint) ||
        window.windowType() == Qt::Popup || window.windowType() == Qt::ToolTip ||
        window.windowType() == Qt::SplashScreen || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return margins;
    const int border = 4;
    return {border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

void FitOnScreen(QWidget& window) {
    if (!window.isWindow() || (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = ExpectedFrameMargins(window);
    const QSize room(area.width() - margins.left() - margins.right(), area.height() - margins.top() - margins.bottom());
    if (room.width() <= 0 || room.height() <= 0)
        return;
    QSize size = window.size();
    if (size.width() > room.width() || size.height() > room.height()) {
        // A minimum larger than the screen would keep the window over the edge.
        window.setMinimumSize(window.minimumSize().boundedTo(room));
        size = size.boundedTo(room);
        window.resize(size);
        // Read back, since a resize is held to the window's own limits and may not give the size
        // asked for.
        size = window.size();
    }
    // A window's position is its frame's.
    QRect frame(window.pos(), size.grownBy(margins));
    // The order matters: left and top are corrected last, so a frame still too large keeps its
    // title bar in view. In an area from 0 to 1919, a frame 400 wide at 1800 ends at 2199 and is
    // moved to 1520.
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    if (frame.topLeft() != window.pos())
        window.move(frame.topLeft());
}

TScreenFitter::TScreenFitter(QObject* parent) : QObject(parent) {}

bool TScreenFitter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Resize) && watched->isWidgetType() && !fitting_) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && (type == QEvent::Show || window->isVisible())) {
            // Fitting resizes the window, which sends Resize back through this filter; the flag
            // stops that from recursing.
            fitting_ = true;
            FitOnScreen(*window);
            fitting_ = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

void InstallScreenFitter() {
    static TScreenFitter* fitter = nullptr;
    if (fitter || !qApp)
        return;
    fitter = new TScreenFitter(qApp);
    qApp->installEventFilter(fitter);
}
