/*
 * Paints small pixmaps and icons at run time with QPainter calls. The square ones go through
 * drawn, which prepares a transparent canvas with an antialiasing painter and runs a lambda that
 * only chooses pens, brushes and shapes. ShortedProbesImage has a wide format, so it sets up its
 * own pixmap and painter in the same way. Nothing is cached: a call paints a new image from its
 * argument. Qt needs its GUI application object to exist before a QPixmap is made, so these
 * functions must not run during static initialisation.
 */
#include "ui/measurement/pageimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int LampSize = 18;
constexpr int RowImageSize = 13;
constexpr int IconSize = 16;

// A new QPixmap has undefined contents, so it is filled before anything is painted on it.
QPixmap blank(int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    return image;
}

// A small picture on a transparent square, drawn with antialiasing.
template <typename Draw>
QPixmap drawn(int size, Draw draw) {
    QPixmap image = blank(size);
    // Declared after the image and so destroyed before it: a paint device has to outlive the
    // painter working on it.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

}  // namespace

QPixmap StateLampImage(int index) {
    // The position in this array is the lamp's state number; the colours are built once, on the
    // first call.
    static const std::array<QColor, 4> colours = {QColor(90, 90, 90), QColor(40, 170, 60), QColor(220, 40, 30),
                                                  QColor(235, 180, 20)};
    // Clamping comes before the cast, because a negative index would turn into a huge unsigned
    // one. So -1 gives the first colour and 7 the last.
    const QColor colour = colours[static_cast<std::size_t>(std::clamp(index, 0, 3))];
    return drawn(LampSize, [&](QPainter& painter) {
        // The centre at (7.2, 6.3) lies up and left of the middle (9, 9), so the lamp looks like a
        // lit ball.
        QRadialGradient light(LampSize * 0.4, LampSize * 0.35, LampSize * 0.6);
        light.setColorAt(0.0, colour.lighter(170));
        light.setColorAt(1.0, colour.darker(120));
        painter.setPen(QPen(colour.darker(200), 1.0));
        painter.setBrush(light);
        // The circle runs from 1.5 to 16.5; with half the pen's width outside it ends at 17,
        // inside the 18 pixels.
        painter.drawEllipse(QRectF(1.5, 1.5, LampSize - 3.0, LampSize - 3.0));
    });
}

QPixmap RowSelectionImage(bool enabled) {
    return drawn(RowImageSize, [&](QPainter& painter) {
        painter.setPen(QPen(QColor(80, 80, 80), 1.0));
        painter.setBrush(Qt::white);
        // With the half-pixel offset a 1-pixel pen covers whole pixels: the edges at 0.5 and 12.5
        // fill pixels 0 and 12, the first and last of 13, and stay sharp under antialiasing.
        painter.drawRect(QRectF(0.5, 0.5, RowImageSize - 1.0, RowImageSize - 1.0));
        if (enabled) {
            painter.setPen(QPen(QColor(20, 120, 40), 2.0));
            painter.drawPolyline(QPolygonF({{3.0, 6.5}, {5.5, 9.5}, {10.0, 3.5}}));
        }
    });
}

QIcon PageTabImage(int tab) {
    const QColor ink(50, 90, 150);
    // Capturing by reference is fine here, as drawn runs the lambda before it returns.
    return QIcon(drawn(IconSize, [&](QPainter& painter) {
        painter.setPen(QPen(ink, 1.5));
        switch (tab) {
            case 0:  // the test object: a transformer's two windings
                painter.drawEllipse(QRectF(2, 4, 7, 8));
                // Spans 7 to 14 across, so it overlaps the first ellipse (2 to 9) by 2 pixels.
                painter.drawEllipse(QRectF(7, 4, 7, 8));
                break;
            case 1:  // one sweep
                painter.drawLine(QPointF(2, 13), QPointF(14, 3));
                break;
            case 2:  // a list of sweeps
                for (double y : {4.0, 8.0, 12.0})
                    painter.drawLine(QPointF(3, y), QPointF(13, y));
                break;
            case 3: {  // a curve
                QPainterPath curve(QPointF(2, 12));
                // The control points pull to opposite sides, one up to y 0 and one down to y 16,
                // which gives the S shape.
                curve.cubicTo(QPointF(6, 0), QPointF(9, 16), QPointF(14, 4));
                painter.drawPath(curve);
                break;
            }
            case 4:  // stored measurements
                painter.drawRect(QRectF(3, 5, 9, 8));
                // Only the top and right edges of a second sheet are drawn, so it seems to lie
                // behind the first.
                painter.drawLine(QPointF(5, 3), QPointF(14, 3));
                painter.drawLine(QPointF(14, 3), QPointF(14, 11));
                break;
            default:  // options: a slider
                painter.drawLine(QPointF(2, 8), QPointF(14, 8));
                // Set only for this picture; the other tabs draw with the painter's initial empty
                // brush and stay outlines.
                painter.setBrush(ink);
                painter.drawRect(QRectF(6, 5, 3, 6));
                break;
        }
    }));
}

QIcon RunButtonGlyph(int button) {
    return QIcon(drawn(IconSize, [&](QPainter& painter) {
        // Without an outline the filled shapes keep exactly the sizes given below.
        painter.setPen(Qt::NoPen);
        switch (button) {
            case 1:
                painter.setBrush(QColor(30, 150, 50));
                painter.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
                break;
            case 2:
                painter.setBrush(QColor(200, 150, 20));
                painter.drawRect(QRectF(3, 3, 4, 10));
                painter.drawRect(QRectF(9, 3, 4, 10));
                break;
            // Numbers other than 1 and 2 also get this red square.
            default:
                painter.setBrush(QColor(200, 40, 30));
                painter.drawRect(QRectF(3, 3, 10, 10));
                break;
        }
    }));
}

QPixmap ShortedProbesImage(bool grounded) {
    constexpr int width = 320;
    constexpr int height = 150;
    QPixmap image(width, height);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor source(200, 40, 30), receiver(30, 90, 190), clip(70, 70, 70);
    // Two probe leads from the instrument's sockets, their clips holding one short wire.
    painter.setPen(QPen(clip, 2.0));
    painter.setBrush(QColor(225, 225, 225));
    painter.drawRoundedRect(QRectF(10, 40, 70, 70), 6, 6);
    for (const auto& [y, colour] : {std::pair{60.0, source}, std::pair{90.0, receiver}}) {
        painter.setPen(QPen(colour, 4.0));
        QPainterPath lead(QPointF(80, y));
        // The lead ends at 75 + (y - 75) / 3: 60 becomes 70 and 90 becomes 80, so leads 30 apart
        // at the sockets arrive 10 apart at the clips.
        lead.cubicTo(QPointF(150, y), QPointF(160, 75), QPointF(230, 75 + (y - 75) / 3));
        painter.drawPath(lead);
        painter.setPen(QPen(clip, 1.5));
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(80, y), 5, 5);
        // The clips cover y 65 to 75 and 75 to 85, so they touch, and both end at x 250, where the
        // wire begins.
        painter.drawRect(QRectF(228, 70 + (y - 75) / 3, 22, 10));
    }
    painter.setPen(QPen(QColor(180, 130, 40), 4.0));
    // Joins the middles of the two clips, at y 70 and 80.
    painter.drawLine(QPointF(250, 70), QPointF(250, 80));
    painter.drawLine(QPointF(250, 75), QPointF(280, 75));
    if (grounded) {
        painter.setPen(QPen(clip, 2.0));
        painter.drawLine(QPointF(280, 75), QPointF(280, 110));
        // Each bar is 6 lower and 8 shorter than the one before: 268 to 292, 272 to 288, 276 to
        // 284, all centred on the line at x 280.
        for (int i = 0; i < 3; ++i)
            painter.drawLine(QPointF(268 + 4 * i, 110 + 6 * i), QPointF(292 - 4 * i, 110 + 6 * i));
    }
    return image;
}
