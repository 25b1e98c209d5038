#include "ui/analysis/pickerpopup.h"

#include <QMouseEvent>

// Frameless, so that the placement names the window's own top-left corner.
TPickerPopup::TPickerPopup(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {}

void TPickerPopup::PlaceBelow(const QWidget& anchor, int gap) {
    adjustSize();
    const QPoint bottomCentre = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
    move(bottomCentre.x() - width() / 2, bottomCentre.y() + gap);
}

void TPickerPopup::PlaceAbove(const QWidget& anchor, int gap) {
    adjustSize();
    const QPoint topCentre = anchor.mapToGlobal(QPoint(anchor.width() / 2, 0));
    move(topCentre.x() - width() / 2, topCentre.y() - gap - height());
}

void TPickerPopup::mousePressEvent(QMouseEvent* event) {
    // Only the left button dismisses, and only outside: presses inside belong to the buttons.
    if (event->button() == Qt::LeftButton && !rect().contains(event->position().toPoint())) {
        event->accept();
        reject();
        return;
    }
    event->accept();
}
