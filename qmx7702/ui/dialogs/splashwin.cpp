#include "ui/dialogs/splashwin.h"

#include <QFrame>
#include <QLabel>

#include "core/base/language.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/logopanel.h"

namespace {
constexpr int clientWidth = 497;
constexpr int clientHeight = 326;
constexpr int inset = 6;
}  // namespace

TSplashWin::TSplashWin() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("SplashWin");
    setFixedSize(clientWidth, clientHeight);
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setLineWidth(2);
    bevel->setGeometry(rect());

    Panel1 = new QFrame(bevel);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(inset, inset + 1, TLogoPanel::PictureWidth, TLogoPanel::PictureHeight);
    Logo = new TLogoPanel(Panel1);

    pnMessage = new QLabel("Loading System ...", bevel);
    pnMessage->setObjectName("pnMessage");
    pnMessage->setAlignment(Qt::AlignCenter);
    pnMessage->setAutoFillBackground(true);
    QPalette white = pnMessage->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    pnMessage->setPalette(white);
    pnMessage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnMessage->setGeometry(clientWidth - inset - 170, clientHeight - inset - 34, 160, 24);
    if (Lang)
        TranslateForm(*Lang, *this);
    CentreOnScreen(*this);
}

void TSplashWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Logo->ShowVersionInfo(std::string());
}
