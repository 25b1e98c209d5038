#include "ui/dialogs/bitbtn.h"

TTntBitBtn::TTntBitBtn(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setDefault(false);
}

// A dialog makes an auto-default button its default when it takes the focus; this one refuses,
// whatever was set on it since.
void TTntBitBtn::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    if (isDefault())
        setDefault(false);
}
