#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

// A left-button press at the widget's centre, as a click on it begins.
inline void pressOn(QWidget& widget) {
    const QPointF centre(widget.width() / 2.0, widget.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}
