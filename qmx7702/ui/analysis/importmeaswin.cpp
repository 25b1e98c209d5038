#include "ui/analysis/importmeaswin.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* kindButton(QWidget* parent, const char* name, const char* designCaption, const char* extension) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(designCaption).replace("%s", QString::fromLatin1(extension)));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

TImportMeasWin::TImportMeasWin(QWidget* parent) : TPickerPopup(parent) {
    setObjectName("ImportMeasWin");
    setWindowTitle("Import");
    sbIec = kindButton(this, "sbIec", "IEC [%s]", ".xml");
    sbMegger = kindButton(this, "sbMegger", "Megger [%s]", ".frax");
    sbDoble = kindButton(this, "sbDoble", "Doble [%s]", ".sfra");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    const std::pair<QToolButton*, int> kinds[] = {{sbIec, Iec}, {sbMegger, Megger}, {sbDoble, Doble}};
    for (const auto& [button, kind] : kinds) {
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, kind = kind] { done(kind); });
    }
}

int TImportMeasWin::Execute() {
    return exec();
}
