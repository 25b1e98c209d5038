/*
 * Builds the start window from nested frames at fixed pixel positions: a raised frame, the logo
 * panel inside it and a message label over the panel's lower right corner. The version texts are
 * filled in when the window is shown, not when it is built.
 */
#include "ui/dialogs/splashwin.h"

#include <QFrame>
#include <QLabel>

#include "core/base/language.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/logopanel.h"

namespace {
constexpr int kSplashWidth = 497;
constexpr int kSplashHeight = 326;
constexpr int kSplashInset = 6;
}  // namespace

TSplashWin::TSplashWin() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("SplashWin");
    setFixedSize(kSplashWidth, kSplashHeight);
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setLineWidth(2);
    bevel->setGeometry(rect());

    Panel1 = new QFrame(bevel);
    Panel1->setObjectName("Panel1");
    // Leaves 6 pixels at the left and right (497 - 6 - 485 = 6) and 7 above and below (326 - 7 -
    // 312 = 7).
    Panel1->setGeometry(kSplashInset, kSplashInset + 1, TLogoPanel::PictureWidth, TLogoPanel::PictureHeight);
    Logo = new TLogoPanel(Panel1);

    // Created after Panel1 under the same parent, so it lies above the logo.
    pnMessage = new QLabel("Loading System ...", bevel);
    pnMessage->setObjectName("pnMessage");
    pnMessage->setAlignment(Qt::AlignCenter);
    // Without this the palette's white would not be painted and the logo would show through.
    pnMessage->setAutoFillBackground(true);
    QPalette white = pnMessage->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    pnMessage->setPalette(white);
    pnMessage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnMessage->setGeometry(kSplashWidth - kSplashInset - 170, kSplashHeight - kSplashInset - 34, 160, 24);
    if (Lang)
        TranslateForm(*Lang, *this);
    CentreOnScreen(*this);
}

void TSplashWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Logo->ShowVersionInfo(std::string());
}
