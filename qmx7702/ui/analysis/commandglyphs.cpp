/*
 * Draws a 16 by 16 pixel line icon for a command number, on a transparent background. The painter
 * starts with a blue pen, and the cases that want another colour, width or dash replace it before
 * drawing. Two of the cases share a helper that builds a wave-shaped path. A number without a case
 * of its own gets two horizontal lines.
 */
#include "ui/analysis/commandglyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int GlyphSize = 16;

// Smaller y is higher up, so the curve ends above its start. For wave(5, 2) it runs from (1, 7) to
// (15, 5), pulled towards (5, 3) and then (10, 9).
QPainterPath wave(double top, double height) {
    QPainterPath path(QPointF(1, top + height));
    path.cubicTo(QPointF(5, top - height), QPointF(10, top + 2 * height), QPointF(15, top));
    return path;
}

}  // namespace

QIcon AnalysisCommandGlyph(int command) {
    QPixmap image(GlyphSize, GlyphSize);
    // A new QPixmap has undefined contents, so it is cleared before the painter opens on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QColor ink(40, 70, 140);
    painter.setPen(QPen(ink, 2.0));
    switch (command) {
        case 1:
            painter.setPen(QPen(QColor(30, 150, 50), 2.5));
            painter.drawLine(QPointF(8, 2), QPointF(8, 14));
            painter.drawLine(QPointF(2, 8), QPointF(14, 8));
            break;
        case 2:
            painter.setPen(QPen(QColor(200, 40, 30), 2.5));
            painter.drawLine(QPointF(2, 8), QPointF(14, 8));
            break;
        case 3:
            painter.setPen(QPen(ink, 1.5, Qt::DashLine));
            painter.drawLine(QPointF(5, 1), QPointF(5, 15));
            painter.drawLine(QPointF(11, 1), QPointF(11, 15));
            break;
        case 4:
            painter.drawPolygon(QPolygonF({{8, 2}, {14, 14}, {2, 14}}));
            break;
        case 5:
            painter.drawPath(wave(5, 2));
            painter.setPen(QPen(QColor(200, 150, 20), 2.0));
            painter.drawPath(wave(11, 2));
            break;
        case 6:
            painter.drawPath(wave(8, 3));
            break;
        default:
            painter.drawLine(QPointF(2, 6), QPointF(14, 6));
            painter.drawLine(QPointF(2, 11), QPointF(14, 11));
            break;
    }
    return QIcon(image);
}
